#pragma once
// The pedigree passes of an iteration: progeny bookkeeping, inheritance codes and crossovers,
// resolution of open codes, and haplotypes of ungenotyped parents.
#include "data/run_state.hpp"

namespace segfill {
// Right after the genotype pass: informative progeny (step 1), first progeny slots.
void progeny_bookkeeping(RunState& rs);
// Inheritance codes and crossovers of every animal against its parents, then the resolution
// of "??" codes from neighbouring segments.
void trace_inheritance(RunState& rs);
// Haplotypes of ungenotyped parents from their progeny's votes, and nref.
void phase_ungenotyped_parents(RunState& rs);
}  // namespace segfill
