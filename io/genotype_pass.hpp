#pragma once
// One pass over genotypes.txt: every record placed in locus order, filled, counted and phased.
#include "data/run_state.hpp"

namespace segfill {
void genotype_record_pass(RunState& rs);
}  // namespace segfill
