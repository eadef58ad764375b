// The record pipeline on its own, with a slot that only carries a record number: every (record,
// segment) is worked exactly once, each segment sees the records in order, and the ring's slots
// are reused only once every thread is done with them, at teams on both sides of the size from
// which the main thread only reads.
#include "phasing/pipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace segfill {
namespace {

struct FakeSlot {
  long record = -1;  // what produce wrote: the record number
};

// What a pass did, segment by segment: the records each one saw, in the order it saw them.
struct Trace {
  std::vector<std::vector<long>> seen;   // (first..last) by segment
  std::vector<int> owner;                // the thread that worked each segment, -1 none
  std::atomic<bool> slot_mixup{false};   // a slot held another record than the one worked
  std::atomic<bool> owner_moved{false};  // a segment worked by two threads
};

void run_pass(Trace& tr, int threads, long first, long last, long records, size_t slots) {
  const long nseg = last - first + 1;
  tr.seen.assign(static_cast<size_t>(nseg > 0 ? nseg : 0), {});
  tr.owner.assign(static_cast<size_t>(nseg > 0 ? nseg : 0), -1);
  std::vector<FakeSlot> ring(slots);
  long next = 0;
  auto produce = [&](FakeSlot& slot) -> bool {
    if (next >= records) return false;
    slot.record = next++;
    return true;
  };
  // Each segment is written by its thread alone, so no lock is needed if the pipeline is right;
  // the sanitizer build would see a race otherwise.
  auto work = [&](FakeSlot& slot, long seq, long lo, long hi, int t) {
    for (long s = lo; s <= hi; ++s) {
      const size_t k = static_cast<size_t>(s - first);
      if (slot.record != seq) tr.slot_mixup = true;
      if (tr.owner[k] != -1 && tr.owner[k] != t) tr.owner_moved = true;
      tr.owner[k] = t;
      tr.seen[k].push_back(slot.record);
    }
  };
  pipelined_pass(threads, first, last, ring, produce, work);
}

TEST(Pipeline, EveryRecordReachesEverySegmentOnceAndInOrderAtEveryTeamSize) {
  struct Case {
    const char* name;
    long first, last;
    long records;
    size_t slots;
  } cases[] = {
      {"many segments, a ring that wraps many times", 1, 37, 500, 3},
      {"fewer segments than workers", 1, 2, 60, 4},
      {"one segment", 1, 1, 25, 2},
      {"a ring of one slot", 1, 9, 40, 1},
      {"no records", 1, 12, 0, 4},
      {"items counted from 0, a ring larger than the records", 0, 7, 5, 16},
  };
  for (const Case& c : cases)
    for (int threads = 1; threads <= 5; ++threads) {
      const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads" +
                                (threads >= kReaderOnlyTeam ? " (main thread only reads)" : "");
      Trace tr;
      run_pass(tr, threads, c.first, c.last, c.records, c.slots);
      std::vector<long> all(static_cast<size_t>(c.records));
      for (long r = 0; r < c.records; ++r) all[static_cast<size_t>(r)] = r;
      for (size_t k = 0; k < tr.seen.size(); ++k)
        EXPECT_EQ(tr.seen[k], all) << where << ", segment " << c.first + static_cast<long>(k);
      EXPECT_FALSE(tr.slot_mixup) << where;
      EXPECT_FALSE(tr.owner_moved) << where;
      if (c.records == 0) continue;
      // From kReaderOnlyTeam threads on, no segment is the main thread's; the owners ascend with
      // the segments (contiguous blocks).
      for (size_t k = 0; k < tr.owner.size(); ++k) {
        if (threads >= kReaderOnlyTeam) {
          EXPECT_NE(tr.owner[k], 0) << where;
        }
        if (k > 0) {
          EXPECT_LE(tr.owner[k - 1], tr.owner[k]) << where;
        }
      }
    }
}

TEST(Pipeline, NoSegmentsStillDrainsTheRecords) {
  for (int threads = 1; threads <= 5; ++threads) {
    long produced = 0, worked = 0;
    std::vector<FakeSlot> ring(2);
    pipelined_pass(
        threads, 1, 0, ring,
        [&](FakeSlot& slot) {
          if (produced >= 10) return false;
          slot.record = produced++;
          return true;
        },
        [&](FakeSlot&, long, long, long, int) { ++worked; });
    EXPECT_EQ(produced, 10) << threads;
    EXPECT_EQ(worked, 0) << threads;
  }
}

}  // namespace
}  // namespace segfill
