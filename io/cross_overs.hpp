#pragma once
// cross.overs: a header line written once, in the last iteration of the last step, then one record
// per crossover found in that iteration's pedigree pass (2I9,6I7): animal ID, parent ID, segment,
// endloc, beginloc, the animal's haplotype, the parent haplotype walked first, the other one.
#include "core/text.hpp"
#include "data/cross_over.hpp"

namespace segfill {

void write_cross_overs_header(OutFile& out);
void write_cross_over(OutFile& out, const CrossOver& r);

}  // namespace segfill
