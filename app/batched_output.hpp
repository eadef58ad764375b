#pragma once
// Records formatted by the team in batches and written in order by the main thread: items
// 0..count-1 go out in batches of per_batch, each thread formatting a contiguous block of every
// batch into its own captures (the record pass's pipeline, with the items of a batch in place of
// the segments), while the main thread writes the batches finished before. A thread's block of
// a batch is contiguous and the blocks ascend with the thread number, so the captures in thread
// order hold the records in item order whatever the team size.
#include <algorithm>
#include <vector>

#include "phasing/pipeline.hpp"

namespace segfill {

// On a team of `threads`: init(Out&) makes a thread's captures; format(i, t, Out&) formats
// item i on thread t; write(Out&), on the main thread, moves a thread's captures of a batch into
// the files. The ring holds `batches` batches (one for a team of one). A write that fails (or
// anything else thrown) stops the pass and is rethrown here; no later batch is written.
template <class Out, class Init, class Format, class Write>
void format_in_batches(int threads, long count, long per_batch, size_t batches_held, Init&& init,
                       Format&& format, Write&& write) {
  if (count <= 0) return;
  struct Batch {
    long seq = 0, first = 0, n = 0;
    std::vector<Out> out;  // by thread
  };
  const size_t team = static_cast<size_t>(threads);
  std::vector<Batch> ring(team == 1 ? 1 : std::max<size_t>(batches_held, 2));
  for (Batch& b : ring) {
    b.out = std::vector<Out>(team);
    for (Out& o : b.out) init(o);
  }
  long next = 0, batches = 0;
  auto flush = [&](Batch& b) {
    if (b.n == 0) return;
    for (Out& o : b.out) write(o);
    b.n = 0;
  };
  auto produce = [&](Batch& b) -> bool {
    flush(b);  // what the slot held: finished by every thread
    if (next >= count) return false;
    b.seq = batches++;
    b.first = next;
    b.n = std::min(per_batch, count - next);
    next += b.n;
    return true;
  };
  auto work = [&](Batch& b, long, long lo, long hi, int t) {
    for (long i = lo; i <= std::min(hi, b.n - 1); ++i)
      format(b.first + i, t, b.out[static_cast<size_t>(t)]);
  };
  pipelined_pass(threads, 0, per_batch - 1, ring, produce, work);
  std::sort(ring.begin(), ring.end(), [](const Batch& x, const Batch& y) { return x.seq < y.seq; });
  for (Batch& b : ring) flush(b);
}

// The threads that format in a team of `threads`: the main thread only writes from
// kReaderOnlyTeam threads on.
inline long formatting_threads(int threads) {
  const long team = threads;
  return team >= kReaderOnlyTeam ? team - 1 : team;
}

}  // namespace segfill
