/*
 * Lays out per-animal accuracy figures as fixed-width text: two title lines, then one record per
 * call, written straight to the stream passed in.
 */
#include "io/hap_filled.hpp"

namespace segfill {

void write_hap_filled_header(OutFile& out) {
  write_free(out, {"                  total     markers   total SNP"});
  write_free(out, {"   animal  chip  progeny    observed    filled  corr2(est,true)"});
}

void write_accuracy_record(OutFile& out, const AccuracyRecord& r) {
  Fixed()
      .I(10, r.id)
      .I(5, r.chip)
      .I(8, r.ngprog)
      .I(12, r.nobs)
      .I(12, r.filled)
      .F(8, 4, r.corr2)
      .write(out);
}

}  // namespace segfill
