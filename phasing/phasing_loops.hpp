#pragma once
// The parallel loops that phase one animal over every segment of the step. Each thread owns a
// block of segments and writes only their entries; an overflowing library is recorded by its
// thread and reported by the main thread after the join (lowest segment, status 100).
#include "data/run_state.hpp"
#include "phasing/matchhap.hpp"

namespace segfill {
// Genotyped animal a, whose genotype is in outgeno, with candidates from its relatives.
void phaseped(RunState& rs, int32_t a, MatchMode mode);
// Ungenotyped animal a, whose genotype in outgeno was rebuilt from the previous step; the library
// alone is searched (an empty candidate list).
void phaselib(RunState& rs, int32_t a, MatchMode mode);
// Pedigree pass 1: every ungenotyped animal from the previous step's haplotypes.
void phase_ungenotyped_from_previous_step(RunState& rs, MatchMode mode);

// Candidate slots b+1..b+8 of cand from side parent q in segment s: for each side k of q, q's
// own haplotype; where it has none, the two haplotypes of q's side-k parent, each replaced where
// missing by both haplotypes of that grandparent's parent on that side.
void fill_parent_slots(const RunState& rs, int32_t q, long s, int b, CandidateList& cand);
}  // namespace segfill
