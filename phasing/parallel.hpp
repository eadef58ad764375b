#pragma once
// The thread team's loops. Every parallel loop of the run goes through parallel_for: a static
// schedule (one contiguous block of iterations per thread), each thread first put into
// flush-to-zero and denormals-are-zero mode so single-precision results match the main thread's.
// Workers never stop the run or write a file: they record what they found in per-iteration
// slots, and the main thread acts on it after the join.

#include <omp.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace segfill {

inline void set_fp_mode() {
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

// body(i) for i = first..last.
template <class Body>
void parallel_for(long first, long last, Body&& body) {
  if (last < first) return;
#pragma omp parallel
  {
    set_fp_mode();
    // The end of the parallel region is the join; a second barrier at the end of the loop would
    // only make every thread wait twice for the slowest block.
#pragma omp for schedule(static) nowait
    for (long i = first; i <= last; ++i) body(i);
  }
}

// The most threads a parallel loop can have: the size of per-thread tables.
inline int team_size() { return omp_get_max_threads() > 0 ? omp_get_max_threads() : 1; }

}  // namespace segfill
