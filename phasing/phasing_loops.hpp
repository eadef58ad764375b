#pragma once
// Phasing an animal segment by segment, and pedigree pass 1 on the team. Each thread owns a
// block of segments and writes only their entries; an overflowing library is recorded by its
// thread and reported by the main thread after the join (lowest segment, status 100).
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"
#include "phasing/matchhap.hpp"

namespace segfill {
// Whether each parent of the animal being phased has a genotype record read so far in the pass.
struct ParentsTyped {
  bool sire = false;
  bool dam = false;
};
ParentsTyped parents_typed(const RunState& rs, int32_t a);

// Segment s of genotyped animal a, whose genotype codes are geno (loci 1..nloci at geno[0..]),
// with candidates from its relatives: writes the segment's library, pnthap(., a, s) and
// hapinh(., a, s), nothing else. Overflow leaves the library as it was.
MatchResult phase_record_segment(RunState& rs, int32_t a, MatchMode mode, long s, int8_t* geno,
                                 const ParentsTyped& typed, PhasingScratch::Thread& scratch);

// Segment s of ungenotyped animal a, whose genotype codes are geno (loci 1..nloci at geno[0..]),
// against the library alone (no candidates): writes the segment's library and pnthap(., a, s)
// (a homozygous choice leaves the pair as it was). False when the library overflows.
bool phase_library_segment(RunState& rs, int32_t a, MatchMode mode, long s, int8_t* geno,
                           PhasingScratch::Thread& scratch);
// Pedigree pass 1: every ungenotyped animal from the previous step's haplotypes.
// none in step 1 (no previous step) or in a warm start.
void phase_ungenotyped_from_previous_step(RunState& rs, const StepRole& step, MatchMode mode);

// Candidate slots b+1..b+8 of cand from side parent q in segment s: for each side k of q, q's
// own haplotype; where it has none, the two haplotypes of q's side-k parent, each replaced where
// missing by both haplotypes of that grandparent's parent on that side.
void fill_parent_slots(const RunState& rs, int32_t q, long s, int b, CandidateList& cand);

// The team's scratch sized for the step and the team, its overflow records cleared: before a
// loop that phases.
void prepare_phasing_scratch(RunState& rs);
// An overflowing library in segment s while phasing record number `record` of a pass (0 for a
// loop over one animal), kept by the thread that met it: the earliest record, its lowest
// segment.
void record_overflow(PhasingScratch::Thread& t, long record, long s);
// The earliest record with an overflow since prepare_phasing_scratch, or -1.
int64_t earliest_overflow_record(const RunState& rs);
// Ends the run (status 100) naming the lowest overflowing segment of the earliest record.
void stop_on_overflow(const RunState& rs);
}  // namespace segfill
