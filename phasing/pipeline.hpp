#pragma once
// A pass over a stream of records in which the main thread reads and prepares the next records
// into a ring of slots while the team phases the records already published, each thread on its
// own contiguous block of segments, record after record. A segment's tables are written only by
// its thread and it sees the records in file order, so the results are those of one loop per
// record; but no thread waits at the end of every record for the slowest block (the blocks'
// differences even out over many records), and the record reading runs beside the phasing.
//
// From kReaderOnlyTeam threads on, the main thread only reads: the segments are divided among
// the other threads. In smaller teams it also phases a block, between reads.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "phasing/parallel.hpp"

namespace segfill {

inline constexpr int kReaderOnlyTeam = 4;

// The memory a ring may take. On a busy machine a thread can lose its core for a scheduler's time
// slice (milliseconds) while the others go on: the ring must hold that much work ahead for them,
// and when records are small that is many more than a few per thread.
inline constexpr size_t kRingBytes = size_t{8} << 20;
inline constexpr size_t kMostRingSlots = 4096;

// Slots for a ring of a team of several threads whose slots take about slot_bytes each: at least
// least, and as many more as kRingBytes holds.
inline size_t ring_slots(size_t slot_bytes, size_t least) {
  const size_t fit = kRingBytes / std::max<size_t>(slot_bytes, 1);
  return std::max(least, std::min(fit, kMostRingSlots));
}

// Records finished by one thread, on its own cache line.
struct alignas(64) PipelineCount {
  std::atomic<long> n{0};
};

// On a team of at most `threads` threads: produce(Slot&), on the main thread, fills the slot
// with the next record and returns true, or returns false when there is none left to phase in
// this pass (what it meets that the pass gives out later, at its record, it keeps). work(Slot&,
// seq, lo, hi, t), on thread t (0 = the main thread), owner of segments lo..hi of first..last,
// phases record seq (0-based, in publishing order) there; it writes only its segments' entries,
// its loci of the slot and its own scratch. What either throws (a write that fails, an
// out-of-memory) stops the pass: the main thread publishes no more records, every thread stops
// at its next record, and the exception is rethrown here after the join (on_team).
template <class Slot, class Produce, class Work>
void pipelined_pass(int threads, long first, long last, std::vector<Slot>& ring, Produce&& produce,
                    Work&& work) {
  const long nslots = static_cast<long>(ring.size());
  // The records published, with kFinished set once there will be no more.
  constexpr long kFinished = long{1} << 62;
  std::atomic<long> published{0};
  std::atomic<long> progress{0};  // records finished, summed over the threads: what the main
                                  // thread waits on when the ring is full
  std::vector<PipelineCount> done(static_cast<size_t>(threads > 0 ? threads : 1));
  on_team(threads, [&](const Team& team) {
    const int t = team.t;
    const int first_worker = team.size >= kReaderOnlyTeam ? 1 : 0;
    const long workers = team.size - first_worker;
    const Block block =
        t >= first_worker ? block_of(first, last, t - first_worker, workers) : Block{};
    const long lo = block.lo, hi = block.hi;
    PipelineCount& mine = done[static_cast<size_t>(t)];
    // A thread that leaves (at the end, or stopping) will finish no more records: the main
    // thread never waits for room on it.
    const auto finished_all = team.on_leaving([&] {
      mine.n.store(kFinished, std::memory_order_release);
      progress.fetch_add(1, std::memory_order_release);
      progress.notify_one();
    });
    auto phase = [&](long seq) {
      team.leave_if_stopping();
      if (lo <= hi) work(ring[static_cast<size_t>(seq % nslots)], seq, lo, hi, t);
      mine.n.store(seq + 1, std::memory_order_release);
      progress.fetch_add(1, std::memory_order_release);
      progress.notify_one();
    };
    // The slot of record seq is free again once every phasing thread has finished seq.
    auto slowest = [&] {
      long m = kFinished;
      for (int u = first_worker; u < team.size; ++u)
        m = std::min(m, done[static_cast<size_t>(u)].n.load(std::memory_order_acquire));
      return m;
    };
    if (t == 0) {
      long next = 0;
      // However the main thread leaves, the workers learn that no record follows.
      const auto published_all = team.on_leaving([&] {
        published.store(next | kFinished, std::memory_order_release);
        published.notify_all();
      });
      bool more = true;
      for (;;) {
        while (more && next - slowest() < nslots) {
          team.leave_if_stopping();
          if (!produce(ring[static_cast<size_t>(next % nslots)])) {
            more = false;
            break;
          }
          published.store(++next, std::memory_order_release);
          published.notify_all();
        }
        const long own = mine.n.load(std::memory_order_relaxed);
        if (first_worker == 0 && own < next) {
          phase(own);
          continue;
        }
        if (!more) break;
        team.wait_until(progress, [&](long) { return next - slowest() < nslots; });
      }
    } else {
      for (long seq = 0;; ++seq) {
        const long p = team.wait_until(
            published, [&](long v) { return seq < (v & ~kFinished) || (v & kFinished) != 0; });
        if (seq >= (p & ~kFinished)) break;
        phase(seq);
      }
    }
  });
}

}  // namespace segfill
