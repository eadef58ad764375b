#pragma once
// The step schedule and every step's segmentation.
#include "data/run_state.hpp"

namespace segfill {
// (maxlen / minlen) ^ (1 / (steps - 1)) in single precision; steps must be at least 2.
float shrink_ratio(int32_t maxlen, int32_t minlen, int32_t steps);
// The segment length of the step after one of length maxlen: maxlen / ratio in single precision,
// rounded to the nearest integer, halves away from zero.
int32_t next_segment_length(int32_t maxlen, float ratio);

// The "Begin with maxlen" line and the shrink ratio.
void start_schedule(RunState& rs);
// Cuts every chromosome into this step's segments and writes the chromosome table.
void segment_genome(RunState& rs);
// Between steps: most-haplotypes line, next segment length, previous-step copies, release.
void prepare_next_step(RunState& rs);
}  // namespace segfill
