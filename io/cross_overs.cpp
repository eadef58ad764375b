/*
 * Writes the crossover report, with the header and the records as separate calls that the caller
 * must make in that order.
 */
#include "io/cross_overs.hpp"

namespace segfill {

void write_cross_overs_header(OutFile& out) {
  out.write_line(" animkey pntkey segment endloc beginloc new_hap pnthap1 pnthap2");
}

void write_cross_over(OutFile& out, const CrossOver& r) {
  Fixed()
      .I(9, r.animkey)
      .I(9, r.pntkey)
      .I(7, r.segment)
      .I(7, r.endloc)
      .I(7, r.beginloc)
      .I(7, r.new_hap)
      .I(7, r.pnthap1)
      .I(7, r.pnthap2)
      .write(out);
}

}  // namespace segfill
