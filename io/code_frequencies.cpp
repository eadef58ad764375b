/*
 * Logs how often each genotype code occurs, leaving out codes with no count.
 */
#include "io/code_frequencies.hpp"

namespace segfill {

void write_code_frequency_lines(OutFile& log, const std::array<int64_t, 10>& codefreq,
                                int32_t records, int32_t nloci) {
  for (int32_t c = 0; c < static_cast<int32_t>(codefreq.size()); ++c) {
    const int64_t count = codefreq[static_cast<size_t>(c)];
    if (count < 1) continue;
    // A count of 50 over 10 records and 20 loci gives 25 per cent; dividing twice avoids a 32-bit
    // product of records and loci.
    const float pct = static_cast<float>(count) * 100.0f / static_cast<float>(records) /
                      static_cast<float>(nloci);
    Fixed().I(15, count).A(" genotypes with code ").I(2, c).F(12, 5, pct).A("%").write(log);
  }
}

}  // namespace segfill
