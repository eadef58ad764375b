#pragma once
// The step schedule and every step's segmentation. Their log lines are written in
// io/segmentation_log.
#include "data/run_state.hpp"

namespace segfill {
// (maxlen / minlen) ^ (1 / (steps - 1)) in single precision; steps must be at least 2.
float shrink_ratio(int32_t maxlen, int32_t minlen, int32_t steps);
// The segment length of the step after one of length maxlen: maxlen / ratio in single precision,
// rounded to the nearest integer, halves away from zero.
int32_t next_segment_length(int32_t maxlen, float ratio);
// Segments of a chromosome whose loci are first..last, cut into segments of at most len loci.
int32_t segments_of_chromosome(int32_t first, int32_t last, int32_t len);
// The physical length of chromosome c: its last location less its first, plus 1.
int64_t chromosome_length(const SnpMap& m, int32_t c);

// The first segment length and the shrink ratio.
void start_schedule(RunState& rs);
// Cuts every chromosome into this step's segments.
void segment_genome(RunState& rs);
// Between steps: the segment with the most haplotypes, next segment length, previous-step
// copies, release.
void prepare_next_step(RunState& rs);
}  // namespace segfill
