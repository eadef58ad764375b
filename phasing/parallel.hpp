#pragma once
// The thread team. Every team of the run is opened here (on_team), with the run's thread count
// (team_size(rs)) and each thread first put into flush-to-zero and denormals-are-zero mode so
// single-precision results match the main thread's. The loops hand each call its thread number,
// the index of the per-thread scratch it may write. Workers never stop the run or write a file:
// they record what they found in per-iteration slots, and the main thread acts on it after the
// join.

#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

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

// body(t, threads) on every thread t = 0..threads-1 of one team of at most `threads` threads
// (the runtime may give fewer: body learns how many it got), t = 0 being the main thread.
template <class Body>
void on_team(int threads, Body&& body) {
#pragma omp parallel num_threads(threads > 0 ? threads : 1)
  {
    set_fp_mode();
    body(omp_get_thread_num(), omp_get_num_threads());
  }
}

// body(i, t) for i = first..last, thread t of a team of at most `threads` doing one contiguous
// block of them, computed before the work starts.
template <class Body>
void parallel_for(int threads, long first, long last, Body&& body) {
  if (last < first) return;
  on_team(threads, [&](int t, int team) {
    const Block b = block_of(first, last, t, team);
    for (long i = b.lo; i <= b.hi; ++i) body(i, t);
  });
}

}  // namespace segfill
