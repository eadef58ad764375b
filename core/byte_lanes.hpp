#pragma once
// Sixteen bytes at a time with SSE2 (part of every x86-64 processor): unaligned loads and
// stores, a byte select, and lane counters.
//
// A lane counter counts matches per byte lane: subtracting a comparison's mask (all ones where
// it holds) adds 1 to each matching lane. A lane holds at most 255, so a counter takes at most
// kLaneLimit additions before sum_lanes adds it up and it starts again from zero.
#include <emmintrin.h>

#include <cstdint>

namespace segfill::sse {

inline constexpr int kLanes = 16;       // bytes of one vector
inline constexpr int kLaneLimit = 255;  // additions a lane counter holds

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// a where mask is set, b elsewhere (mask lanes all ones or all zeros).
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Adds 1 to each lane of the counter where mask is set.
inline __m128i count_lanes(__m128i counter, __m128i mask) { return _mm_sub_epi8(counter, mask); }

// The sum of a lane counter's sixteen lanes.
inline int64_t sum_lanes(__m128i counter) {
  const __m128i sums = _mm_sad_epu8(counter, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

}  // namespace segfill::sse
