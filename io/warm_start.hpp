#pragma once
// Starting from the haplotype listings of an earlier run.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {
// Start-up: prior animals in hap.foundpriors, reference size from hap.Xseg.
void count_prior_animals(RunState& rs, LineReader& foundpriors, LineReader& xseg, OutFile& log);
// Each step: this step's records of hap.listpriors and hap.foundpriors.
void read_step_priors(RunState& rs, const StepRole& step, LineReader& listpriors,
                      LineReader& foundpriors, OutFile& log);
}  // namespace segfill
