#pragma once
// Progeny bookkeeping of the pedigree passes, and the haplotypes of ungenotyped parents chosen by
// the votes of what their progeny received from them.
#include <cstdint>

#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {

// The largest count of a log line and the ID of the parent that has it.
struct ParentMaximum {
  int32_t count = 0;
  int32_t id = 0;
};

// ngprog of every animal, walking the pedigree backwards: a child counts for a parent when it is
// genotyped or has at least kInformativeProgeny informative progeny counted so far, and its
// other parent is known and genotyped. Returns the largest count reached and the first parent (in
// the walk) to reach it.
ParentMaximum count_informative_progeny(RunState& rs);

// progstart of every parent: consecutive blocks of nprog slots in pedigree order. Returns the
// largest nprog, starting from `carried`, with the last animal that has it.
ParentMaximum set_progeny_block_starts(RunState& rs, ParentMaximum carried = {});

// Every ungenotyped parent's pair in every segment from the votes of its progeny slots (the
// bonus votes of haplotypes its own parents carry included); progstart back at the block starts.
// After step 1 a parent keeps a full pair. In parallel over segments: an animal's choice in a
// segment reads only that segment.
void vote_parent_haplotypes(RunState& rs, const StepRole& step);

// Animals whose observed loci exceed 40 % of the loci.
int32_t count_reference_animals(const RunState& rs);

}  // namespace segfill
