#pragma once
// The step schedule and every step's segmentation.
#include "data/run_state.hpp"

namespace segfill {
// The "Begin with maxlen" line and the shrink ratio.
void start_schedule(RunState& rs);
// Cuts every chromosome into this step's segments and writes the chromosome table.
void segment_genome(RunState& rs);
// Between steps: most-haplotypes line, next segment length, previous-step copies, release.
void prepare_next_step(RunState& rs);
}  // namespace segfill
