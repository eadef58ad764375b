/*
 * Replaces missing genotype codes with the sum of the two haplotype alleles the animal carried in
 * the previous step. One entry point walks all old segments over the whole record; the other
 * handles a single new segment, using an index of overlapping old segments that must be built from
 * the same segment tables beforehand. Both end in the same masked kernel, so observed codes stay
 * as they are.
 */
#include "phasing/fill.hpp"

#include <emmintrin.h>

#include <algorithm>

namespace segfill {

namespace {

// Missing codes of seg where both alleles x and y are known (0 or 2) become (x + y) / 2. Sixteen
// loci at a time: with both alleles known the rounding-up average of the two is that half-sum.
void fill_missing(int8_t* seg, const int8_t* x, const int8_t* y, int32_t n) {
  const __m128i missing = _mm_set1_epi8(kMissing);
  const __m128i unknown = _mm_set1_epi8(1);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seg + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    // Selects the lanes where the genotype is missing and neither allele is 1, the unknown code.
    const __m128i take =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(a, unknown), _mm_cmpeq_epi8(b, unknown)),
                         _mm_cmpeq_epi8(g, missing));
    // The average is (a + b + 1) / 2 rounded down: alleles 0 and 0 give 0, 0 and 2 give 1, 2 and 2
    // give 2. Lanes outside take keep their old code.
    const __m128i filled =
        _mm_or_si128(_mm_and_si128(take, _mm_avg_epu8(a, b)), _mm_andnot_si128(take, g));
    // Writes back all 16 bytes, unchanged ones included; the loop bound keeps them within the n
    // loci, so the loci of a neighbouring segment are not touched.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(seg + i), filled);
  }
  for (; i < n; ++i)
    if (seg[i] == kMissing && x[i] != 1 && y[i] != 1)
      seg[i] = static_cast<int8_t>((x[i] + y[i]) / 2);
}

}  // namespace

void fill_from_previous_step(const PrevStep& prev, int32_t animal, int8_t* geno) {
  for (int32_t s = 1; s <= prev.nsegold; ++s) {
    const int32_t h1 = prev.pnthapold(1, animal, s);
    const int32_t h2 = prev.pnthapold(2, animal, s);
    // Haplotype numbers start at 1, so a lower one has no column to read and the segment's loci
    // stay missing.
    if (h1 < 1 || h2 < 1) continue;
    const int8_t* x = prev.hapsold.column(h1, s);
    const int8_t* y = prev.hapsold.column(h2, s);
    fill_missing(geno + (prev.segstartold(s) - 1), x, y, prev.seglenold(s));
  }
}

FillSources fill_sources(const Segments& seg, const PrevStep& prev) {
  FillSources src;
  src.first.assign(static_cast<size_t>(seg.nseg) + 2, 0);
  for (int32_t s = 1; s <= seg.nseg; ++s) {
    src.first[static_cast<size_t>(s)] = static_cast<int32_t>(src.old.size());
    const int64_t a = seg.segstart(s), b = a + seg.seglen(s) - 1;
    for (int32_t t = 1; t <= prev.nsegold; ++t) {
      const int64_t c = prev.segstartold(t), d = c + prev.seglenold(t) - 1;
      // Two closed ranges share a locus exactly when each starts no later than the other ends;
      // 101..200 and 200..250 do, through locus 200.
      if (c <= b && a <= d) src.old.push_back(t);
    }
  }
  // Closes the last segment's range, since the reader takes first[s + 1] as the end of segment s.
  src.first[static_cast<size_t>(seg.nseg) + 1] = static_cast<int32_t>(src.old.size());
  return src;
}

void fill_segment_from_previous_step(const PrevStep& prev, const Segments& seg,
                                     const FillSources& src, int32_t animal, long s, int8_t* geno) {
  const int64_t a = seg.segstart(s), b = a + seg.seglen(s) - 1;
  for (int32_t k = src.first[static_cast<size_t>(s)]; k < src.first[static_cast<size_t>(s) + 1];
       ++k) {
    const int32_t t = src.old[static_cast<size_t>(k)];
    const int32_t h1 = prev.pnthapold(1, animal, t);
    const int32_t h2 = prev.pnthapold(2, animal, t);
    if (h1 < 1 || h2 < 1) continue;
    const int64_t c = prev.segstartold(t);
    // Clips to the shared loci: new segment 101..200 and old segment 151..250 give lo 151 and hi
    // 200, so 50 loci are filled from geno + 150, reading the old columns from offset 0.
    const int64_t lo = std::max(a, c), hi = std::min(b, c + prev.seglenold(t) - 1);
    fill_missing(geno + (lo - 1), prev.hapsold.column(h1, t) + (lo - c),
                 prev.hapsold.column(h2, t) + (lo - c), static_cast<int32_t>(hi - lo + 1));
  }
}

}  // namespace segfill
