#pragma once
// Log lines on what the genotype pass read, and the allele frequencies estimated from it.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {
// First iteration of a step: record counts, genotype code frequencies, the first of afreq
// (estimated before, by estimate_allele_frequencies).
void write_input_statistics(const RunState& rs, const StepRole& step, OutFile& log);
// Iteration 2: records used.
void write_iteration2_lines(const RunState& rs, OutFile& log);
}  // namespace segfill
