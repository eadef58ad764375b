#pragma once
// Log lines on what the genotype pass read, and the allele frequencies.
#include "data/run_state.hpp"

namespace segfill {
// First iteration of a step: record counts, genotype code frequencies, afreq.
void write_input_statistics(RunState& rs);
// Iteration 2: records used.
void write_iteration2_lines(RunState& rs);
}  // namespace segfill
