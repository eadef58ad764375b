#pragma once
// hap.list and hap.found at the end of every step (the records' layout is in io/hap_listings).
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"
#include "io/files.hpp"

namespace segfill {

// Recount of the genotyped animals' haplotypes, the records of the step, nhaps, mostn, the
// standard-output table of segment 1 at the last step, and the separators. The team counts and
// formats (the counts by segment, the hap.found records by animal, the hap.list records by
// segment, in batches); the main thread writes in order.
void write_haplotype_listings(RunState& rs, Files& files, const StepRole& step);

}  // namespace segfill
