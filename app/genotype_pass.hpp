#pragma once
// One pass over genotypes.txt: every record placed in locus order, filled from the previous
// step, counted, and phased when the iteration uses it.
#include "data/run_state.hpp"

namespace segfill {
void genotype_record_pass(RunState& rs);
}  // namespace segfill
