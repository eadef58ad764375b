#pragma once
// The log lines of the step schedule and of every step's segmentation.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {
// The "Begin with maxlen" line.
void write_schedule_start(const RunState& rs, OutFile& log);
// The chromosome table of this step's segments and its totals (step 1: the map's extent too).
void write_segmentation(const RunState& rs, const StepRole& step, OutFile& log);
// Between steps: the most-haplotypes line and the next step's number and segment length.
void write_step_change(const RunState& rs, const StepRole& next, OutFile& log);
}  // namespace segfill
