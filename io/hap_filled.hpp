#pragma once
// hap.filled and do_not_distrib: the accuracy record they share, one line per animal,
// (I10,I5,I8,2I12,F8.4): ID, chip, informative progeny, observed loci, filled loci, corr2.
// hap.filled starts with two header lines and lists the distributed animals; do_not_distrib has
// no header and lists the genotyped animals whose estimate does not pass.
#include <cstdint>

#include "core/text.hpp"

namespace segfill {

struct AccuracyRecord {
  int32_t id = 0, chip = 0, ngprog = 0, nobs = 0, filled = 0;
  float corr2 = 0;
};

void write_hap_filled_header(OutFile& out);
void write_accuracy_record(OutFile& out, const AccuracyRecord& r);

}  // namespace segfill
