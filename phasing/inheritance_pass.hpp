#pragma once
// The inheritance pass over every animal of the pedigree without a join per animal. Each thread
// owns a contiguous block of segments, computed before the pass starts, and works through the
// animals in pedigree order on its own segments. A segment's entries are written only by its
// thread and it sees the animals in pedigree order, so every segment ends as a loop of
// trace_animal calls would leave it.
//
// What spans segments waits only for what it reads:
// - the progeny slots an animal writes its parents' proghap entries at (an.progstart, moved on
//   after each child) are counted before the pass and set to their final values after it;
// - the resolution of a chromosome's first run of open codes reads the animal's codes of every
//   segment of the chromosome up to the segment after the run. Only a thread that finds an open
//   code on side 1 of its own part of a chromosome needs it (the run lies in open codes alone);
//   the first such thread waits for the threads owning the chromosome's segments before its own
//   to have traced the animal, finds the run once for all of them, and each applies it to its
//   own segments. Every other thread goes on to the next animal at once.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// trace_animal for every animal 1..maxped in order. With record_crossovers, each thread's
// crossovers are left in its scratch (rs.phasing.threads[t].crossovers), animal a's from
// crossover_start[a] to crossover_start[a + 1]: reading the animals in order and within each the
// threads in order gives the records in the order of a loop over animals (animal, segment, walk).
void trace_all_animals(RunState& rs, bool record_crossovers);

// Calls out(r) for every crossover left by trace_all_animals, in that order.
template <class Out>
void for_each_crossover(const RunState& rs, Out&& out) {
  for (int32_t a = 1; a <= rs.an.maxped; ++a)
    for (const PhasingScratch::Thread& t : rs.phasing.threads) {
      if (t.crossover_start.size() < static_cast<size_t>(a) + 2) continue;
      for (uint32_t i = t.crossover_start[static_cast<size_t>(a)];
           i < t.crossover_start[static_cast<size_t>(a) + 1]; ++i)
        out(t.crossovers[i]);
    }
}

}  // namespace segfill
