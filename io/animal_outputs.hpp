#pragma once
// The last step's per-animal outputs in ascending ID order: accuracy, imputed genotypes,
// haplotypes, inheritance codes, hap.Xseg.
#include "data/run_state.hpp"

namespace segfill {
void write_animal_outputs(RunState& rs);
}  // namespace segfill
