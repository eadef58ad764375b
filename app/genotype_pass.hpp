#pragma once
// One pass over genotypes.txt: every record placed in locus order, filled from the previous
// step, counted, and phased when the iteration uses it.
#include "data/run_state.hpp"
#include "phasing/matchhap.hpp"

namespace segfill {
// Each used record is phased in the matching mode of the iteration.
void genotype_record_pass(RunState& rs, MatchMode mode);
}  // namespace segfill
