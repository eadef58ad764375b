/*
 * Logs how many genotype records were read and used, and derives the allele frequencies from
 * per-locus sums. These stay in rs.loc.afreq, so the first function does more than print; the
 * second only logs.
 */
#include "io/input_stats.hpp"

#include <algorithm>

namespace segfill {

void write_input_statistics(RunState& rs) {
  OutFile& log = rs.files.log;
  Loci& loc = rs.loc;
  const int32_t nloci = rs.map.nloci;
  write_free(log, {rs.nread, " records read from file genotypes.txt"});
  if (rs.nhdused < rs.nread) {
    write_free(log, {rs.nhdused, " high  density genotypes used in iter 1"});
    write_free(log, {rs.nread - rs.nhdused, " lower density genotypes used in later iters"});
  }
  write_free(log, {});
  write_free(log, {"Frequency of genotype codes input in step ", rs.step});
  for (int32_t c = 0; c < static_cast<int32_t>(rs.codefreq.size()); ++c) {
    const int64_t count = rs.codefreq[static_cast<size_t>(c)];
    if (count < 1) continue;
    // Dividing in float by one count after the other avoids an integer product of records and
    // loci, which could overflow.
    const float pct = static_cast<float>(count) * 100.0f / static_cast<float>(rs.nread) /
                      static_cast<float>(nloci);
    Fixed().I(15, count).A(" genotypes with code ").I(2, c).F(12, 5, pct).A("%").write(log);
  }
  // Half the mean genotype code: a sum of 30 over 20 genotypes gives 0.75. A locus with no count
  // gets 0.5 instead of a division by zero.
  for (int32_t j = 1; j <= nloci; ++j)
    loc.afreq(j) = loc.freqn(j) < 1 ? 0.5f
                                    : (0.5f * static_cast<float>(loc.freqsum(j))) /
                                          static_cast<float>(loc.freqn(j));
  write_free(log, {});
  write_free(log, {"Allele frequencies estimated"});
  Fixed sample;
  for (int32_t j = 1; j <= std::min(10, nloci); ++j) sample.F(8, 4, loc.afreq(j));
  sample.write(log);
  write_free(log, {});
}

void write_iteration2_lines(RunState& rs) {
  // Silent when iteration 2 used no records or all of them, so the remainder logged is at least 1.
  if (rs.nused2 < 1 || rs.nused2 >= rs.nread) return;
  write_free(rs.files.log, {rs.nused2, " medium and high density genotypes used in iter 2"});
  write_free(rs.files.log, {rs.nread - rs.nused2, " low density genotypes used in iters 3+"});
}

}  // namespace segfill
