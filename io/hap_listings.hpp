#pragma once
// hap.list and hap.found at the end of every step.
#include "data/run_state.hpp"

namespace segfill {
void write_haplotype_listings(RunState& rs);
}  // namespace segfill
