// Stops inside a thread team: what a thread throws reaches the caller after the join, the
// thread of the lowest number winning, and no thread is left waiting (a team that hangs fails
// the test instead of holding it up) at every team size, for on_team, parallel_for, the single
// of a team and the record pipeline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "phasing/parallel.hpp"
#include "phasing/pipeline.hpp"

namespace segfill {
namespace {

constexpr int kTeamSizes[] = {1, 2, 3, 4, 5, 8};

// Runs a pass on a thread of its own and returns the message of what it threw ("" for nothing).
// A pass that leaves a thread waiting never returns: the test binary then ends with a failure.
std::string thrown_by(const std::string& where, const std::function<void()>& pass) {
  std::promise<std::string> result;
  std::future<std::string> got = result.get_future();
  std::thread runner([&] {
    try {
      pass();
      result.set_value("");
    } catch (const std::runtime_error& e) {
      result.set_value(e.what());
    } catch (...) {
      result.set_value("an exception of another type");
    }
  });
  if (got.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: a thread of the team is still waiting\n", where.c_str());
    std::_Exit(1);
  }
  runner.join();
  return got.get();
}

std::runtime_error thread_error(int t) { return std::runtime_error("thread " + std::to_string(t)); }

TEST(TeamStop, WhatAThreadThrowsReachesTheCallerAndNoThreadWaits) {
  struct Case {
    const char* what;
    // The team's pass; passed counts what ran that a stop should have prevented.
    std::function<void(int threads, std::atomic<int>& passed)> pass;
    std::function<std::string(int threads)> expected;
  } cases[] = {
      {"every thread throws: thread 0's is rethrown",
       [](int threads, std::atomic<int>&) {
         on_team(threads, [](const Team& team) { throw thread_error(team.t); });
       },
       [](int) { return std::string("thread 0"); }},
      {"the last thread throws while each other thread waits on the next (a chain)",
       [](int threads, std::atomic<int>& passed) {
         std::vector<std::atomic<int>> done(static_cast<size_t>(threads));
         on_team(threads, [&](const Team& team) {
           std::atomic<int>& mine = done[static_cast<size_t>(team.t)];
           const auto left = team.on_leaving([&] {
             mine.store(1, std::memory_order_release);
             mine.notify_all();
           });
           if (team.t == team.size - 1) throw thread_error(team.t);
           team.wait_until(done[static_cast<size_t>(team.t) + 1], [](int v) { return v != 0; });
           ++passed;  // the value came from a thread that left by a throw
         });
       },
       [](int threads) { return "thread " + std::to_string(threads - 1); }},
      {"the single throws: no thread goes past it",
       [](int threads, std::atomic<int>& passed) {
         on_team(threads, [&](const Team& team) {
           team.single([] { throw std::runtime_error("the single"); });
           ++passed;
         });
       },
       [](int) { return std::string("the single"); }},
      {"parallel_for: the last item throws",
       [](int threads, std::atomic<int>&) {
         parallel_for(threads, 1, 40, [](long i, int) {
           if (i == 40) throw std::runtime_error("item 40");
         });
       },
       [](int) { return std::string("item 40"); }},
      {"parallel_for: the first item throws, the other threads stop at their next item",
       [](int threads, std::atomic<int>&) {
         parallel_for(threads, 1, 40, [](long i, int) {
           if (i == 1) throw std::runtime_error("item 1");
         });
       },
       [](int) { return std::string("item 1"); }},
  };
  for (const Case& c : cases)
    for (const int threads : kTeamSizes) {
      const std::string where = std::string(c.what) + ", " + std::to_string(threads) + " threads";
      std::atomic<int> passed{0};
      EXPECT_EQ(thrown_by(where, [&] { c.pass(threads, passed); }), c.expected(threads)) << where;
      EXPECT_EQ(passed.load(), 0) << where;
    }
}

TEST(TeamStop, APipelineStopsWhereverItsThreadsThrow) {
  constexpr long kRecords = 100000;  // far more than any pass that stops reads
  constexpr long kStopAt = 7;
  struct Case {
    const char* what;
    bool in_produce;   // else in work
    bool first_block;  // work: the block of the first segment, else of the last
  } cases[] = {
      {"produce throws (the main thread's write fails)", true, false},
      {"work throws on the block of the first segment", false, true},
      {"work throws on the block of the last segment", false, false},
  };
  for (const Case& c : cases)
    for (const int threads : kTeamSizes)
      for (const size_t slots : {size_t{1}, size_t{3}, size_t{64}}) {
        const std::string where = std::string(c.what) + ", " + std::to_string(threads) +
                                  " threads, " + std::to_string(slots) + " slots";
        std::vector<long> ring(slots);
        long produced = 0;
        const std::string got = thrown_by(where, [&] {
          pipelined_pass(
              threads, 1, 12, ring,
              [&](long& slot) {
                if (produced >= kRecords) return false;
                if (c.in_produce && produced == kStopAt) throw std::runtime_error("produce");
                slot = produced++;
                return true;
              },
              [&](long& slot, long seq, long lo, long hi, int) {
                if (c.in_produce || slot != kStopAt || (c.first_block ? lo != 1 : hi != 12)) return;
                throw std::runtime_error("record " + std::to_string(seq));
              });
        });
        EXPECT_EQ(got, c.in_produce ? "produce" : "record " + std::to_string(kStopAt)) << where;
        // The reader stopped publishing: at once for its own throw, soon for a worker's.
        if (c.in_produce) {
          EXPECT_EQ(produced, kStopAt) << where;
        } else {
          EXPECT_LT(produced, kRecords) << where;
        }
      }
}

}  // namespace
}  // namespace segfill
