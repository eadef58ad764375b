/*
 * Runs the pedigree algorithms for one iteration and writes their log lines and crossover records.
 * The IterationRole decides what is reported, while the block starts, the tracing and the parent
 * votes are computed on every call. Results pass between the steps through RunState.
 */
#include "app/pedigree_passes.hpp"

#include <vector>

#include "io/cross_overs.hpp"
#include "phasing/inheritance_pass.hpp"
#include "phasing/parent_votes.hpp"

namespace segfill {

void progeny_bookkeeping(RunState& rs, OutFile& log, const IterationRole& role) {
  const bool first = role.step.first && role.first;
  // Keeps its default value outside step 1's first iteration, and is still handed to
  // set_progeny_block_starts then.
  ParentMaximum informative;
  if (first) {
    informative = count_informative_progeny(rs);
    if (informative.count >= 1)
      Fixed()
          .I(9, informative.count)
          .A(" maximum genotyped progeny for parent id = ")
          .I(9, informative.id)
          .write(log);
  }
  // The maximum-progeny line starts from the informative maximum.
  const ParentMaximum most = set_progeny_block_starts(rs, informative);
  if (first) {
    Fixed().I(9, most.count).A(" maximum progeny for parent id = ").I(9, most.id).write(log);
    write_free(log, {});
  }
}

void trace_inheritance(RunState& rs, OutFile& cross_overs, const IterationRole& role) {
  const bool record = role.last_of_run;
  trace_all_animals(rs, record);
  if (!record) return;
  // Must come before the loop below, which empties the threads' crossover lists.
  for_each_crossover(rs, [&](const CrossOver& r) { write_cross_over(cross_overs, r); });
  for (PhasingScratch::Thread& t : rs.phasing.threads) {
    // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
    std::vector<CrossOver>().swap(t.crossovers);
    std::vector<uint32_t>().swap(t.crossover_start);
  }
}

void phase_ungenotyped_parents(RunState& rs, const IterationRole& role) {
  vote_parent_haplotypes(rs, role.step);
  rs.nref = count_reference_animals(rs);
}

}  // namespace segfill
