#pragma once
// Starting from the haplotype listings of an earlier run.
#include "data/run_state.hpp"

namespace segfill {
// Start-up: prior animals in hap.foundpriors, reference size from hap.Xseg.
void count_prior_animals(RunState& rs);
// Each step: this step's records of hap.listpriors and hap.foundpriors.
void read_step_priors(RunState& rs);
}  // namespace segfill
