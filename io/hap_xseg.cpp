/*
 * Writes two counts, each ahead of its label so a reader meets the number first.
 */
#include "io/hap_xseg.hpp"

namespace segfill {
void write_hap_xseg(OutFile& out, int32_t nhd, int32_t Xseg) {
  write_free(out, {nhd, " high-density genotypes in reference"});
  write_free(out, {Xseg, " segment where X-specific loci begin"});
}
}  // namespace segfill
