#pragma once
// The thread team. Every team of the run is opened here (on_team), with the run's thread count
// (team_size(rs)) and each thread first put into flush-to-zero and denormals-are-zero mode so
// single-precision results match the main thread's. The loops hand each call its thread number,
// the index of the per-thread scratch it may write. Workers never write a file: they record what
// they found in per-iteration slots, and the main thread acts on it after the join.
//
// A stop inside a team (a write that fails, an out-of-memory, a refusal) must not leave the
// OpenMP region, which would end the process: on_team catches what any thread throws, tells the
// team to stop, lets every thread wind down and rethrows after the join, on the calling thread.
// The rule that keeps the winding down from hanging: a thread waits on another only through
// Team::wait_until, which leaves the team once it is stopping, and every value a thread
// publishes for others to wait on is published final by a guard (Team::on_leaving) set before
// anything that may throw, so no thread sleeps on one that has left.

#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <atomic>
#include <exception>
#include <utility>
#include <vector>

namespace segfill {

inline void set_fp_mode() {
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

// The contiguous block lo..hi of first..last that worker k of `workers` owns: the blocks ascend
// with k and cover first..last (empty, hi < lo, where there are more workers than items).
struct Block {
  long lo = 0, hi = -1;
};
inline Block block_of(long first, long last, long k, long workers) {
  if (last < first || workers < 1) return {};
  const long n = last - first + 1;
  return {first + n * k / workers, first + n * (k + 1) / workers - 1};
}

// How a thread leaves a team that is stopping because another thread threw: caught by on_team,
// it is no stop of its own.
struct TeamStopped {};

// What the threads of one team share about a stop: the flag every wait sees and what each
// thread threw.
class TeamStop {
 public:
  explicit TeamStop(int threads) : thrown_(static_cast<size_t>(threads)) {}
  bool stopping() const noexcept { return stop_.load(std::memory_order_relaxed); }
  void stop() noexcept { stop_.store(true, std::memory_order_release); }
  void fail(int t, std::exception_ptr e) noexcept {
    thrown_[static_cast<size_t>(t)] = std::move(e);
    stop();
  }
  // After the join: what the lowest-numbered thread threw, so that the stop given out does not
  // depend on the timing (thread 0, the main thread, does the file writes: a failed write wins
  // over what a worker met while the team wound down).
  void rethrow_first() const {
    for (const std::exception_ptr& e : thrown_)
      if (e) std::rethrow_exception(e);
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::exception_ptr> thrown_;  // by thread
};

// Thread t of a team of `size` threads, as its body sees it.
class Team {
 public:
  Team(TeamStop& stop, int t, int size) : t(t), size(size), stop_(&stop) {}
  const int t;     // 0: the main thread
  const int size;  // the threads the runtime gave (at most those asked for)

  bool stopping() const noexcept { return stop_->stopping(); }
  // Between records: a thread of a team that is stopping goes no further.
  void leave_if_stopping() const {
    if (stopping()) throw TeamStopped{};
  }

  // Waits until ready(v) holds for the value v of a, published by another thread (a short spin,
  // then a sleep in the kernel), and returns v; leaves the team once it is stopping.
  template <class T, class Ready>
  T wait_until(const std::atomic<T>& a, Ready&& ready) const {
    for (;;) {
      const T v = a.load(std::memory_order_acquire);
      leave_if_stopping();
      if (ready(v)) return v;
      a.wait(v, std::memory_order_acquire);
    }
  }

  // publish() when the guard leaves its scope, whichever way. Leaving by a throw, the team is
  // told to stop first, so that a thread woken by what publish() stores sees the stop and does
  // not take a final value for finished work. publish() may only store and notify atomics.
  template <class Publish>
  class Leaving {
   public:
    Leaving(TeamStop& stop, Publish publish)
        : stop_(stop), publish_(std::move(publish)), unwinding_(std::uncaught_exceptions()) {}
    Leaving(const Leaving&) = delete;
    Leaving& operator=(const Leaving&) = delete;
    ~Leaving() {
      if (std::uncaught_exceptions() > unwinding_) stop_.stop();
      publish_();
    }

   private:
    TeamStop& stop_;
    Publish publish_;
    int unwinding_;
  };
  template <class Publish>
  [[nodiscard]] Leaving<Publish> on_leaving(Publish publish) const {
    return Leaving<Publish>(*stop_, std::move(publish));
  }

  // fn() on one thread of the team while the others wait at its end (an omp single, whose
  // barrier every thread of the team must reach: nothing before it may throw). What fn throws is
  // kept there, inside the construct, and every thread then leaves the team.
  template <class Fn>
  void single(Fn&& fn) const {
#pragma omp single
    {
      try {
        fn();
      } catch (...) {
        stop_->fail(t, std::current_exception());
      }
    }
    leave_if_stopping();
  }

 private:
  TeamStop* stop_;
};

// body(team) on every thread of one team of at most `threads` threads (the runtime may give
// fewer: team.size says how many), team.t = 0 being the main thread. What a thread throws stops
// the team (the others leave at their next wait or record); after the join the exception of
// the lowest-numbered thread that threw is rethrown here.
template <class Body>
void on_team(int threads, Body&& body) {
  const int asked = threads > 0 ? threads : 1;
  TeamStop stop(asked);
#pragma omp parallel num_threads(asked)
  {
    const Team team(stop, omp_get_thread_num(), omp_get_num_threads());
    try {
      set_fp_mode();
      body(team);
    } catch (const TeamStopped&) {
      // another thread's stop, kept on that thread
    } catch (...) {
      stop.fail(team.t, std::current_exception());
    }
  }
  stop.rethrow_first();
}

// body(i, t) for i = first..last, thread t of a team of at most `threads` doing one contiguous
// block of them, computed before the work starts. A stop ends every thread's block at its next
// item.
template <class Body>
void parallel_for(int threads, long first, long last, Body&& body) {
  if (last < first) return;
  on_team(threads, [&](const Team& team) {
    const Block b = block_of(first, last, team.t, team.size);
    for (long i = b.lo; i <= b.hi && !team.stopping(); ++i) body(i, team.t);
  });
}

}  // namespace segfill
