/*
 * Writes the allele frequency table as fixed-width text, a two-line header and then one line per
 * call, built in the caller's buffer.
 */
#include "io/allele_frequency.hpp"

namespace segfill {

void write_allele_frequency_header(OutFile& out) {
  write_free(out, {"          allele_frequency_estimates    missing_genotype_frequency"});
  write_free(out, {"   locus   simple     base  current    input   output  imputed      all"});
}

void write_allele_frequency_record(OutFile& out, std::string& line, int32_t locus,
                                   const std::array<float, 7>& columns) {
  // Clearing first lets one buffer serve every locus; a full record is 72 characters when its
  // values fit.
  line.clear();
  append_iw(line, 9, locus);
  for (const float v : columns) append_fwd(line, 9, 6, v);
  out.write_line(line);
}

}  // namespace segfill
