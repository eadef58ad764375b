#pragma once
// The pedigree passes of an iteration: progeny bookkeeping, inheritance codes and crossovers with
// the resolution of open codes, and haplotypes of ungenotyped parents. The algorithms are in
// phasing/; here are their log lines and the cross.overs records.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {
// Right after the genotype pass: informative progeny and its line (step 1's first iteration),
// the progeny block starts, and the maximum-progeny line (step 1's first iteration).
void progeny_bookkeeping(RunState& rs, OutFile& log, const IterationRole& role);
// Every animal against its parents in pedigree order; in the last iteration of the last step
// each animal's crossovers go to cross.overs after its segments are done.
void trace_inheritance(RunState& rs, OutFile& cross_overs, const IterationRole& role);
// Haplotypes of ungenotyped parents from their progeny's votes, and nref.
void phase_ungenotyped_parents(RunState& rs, const IterationRole& role);
}  // namespace segfill
