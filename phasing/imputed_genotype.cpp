/*
 * Builds an animal's output genotype from its two haplotypes and tallies the result.
 * gather_haplotypes lays the segments out as two allele strings, create_genotype merges them into
 * codes, and overlay_observed puts observed genotypes over the merged ones. recode_for_output then
 * reduces the codes to what the output option allows, and the two counting functions add to totals
 * that the caller keeps across animals. The vector loops take 16 loci at a time and the scalar
 * loops the rest, so both forms of a rule must change together.
 */
#include "phasing/imputed_genotype.hpp"

#include <algorithm>
#include <cstring>

#include "core/byte_lanes.hpp"

namespace segfill {

namespace {

constexpr float kBestCallHigh = 0.6666f;
constexpr float kBestCallLow = 0.3333f;
constexpr int kVector = sse::kLanes;
using sse::load;
using sse::select;
using sse::store;

// The genotype code of two alleles (0 and 2 known, 1 unknown): the rounding-up average of the
// two, plus 2 for each unknown allele (0 0 -> 0, 0 2 -> 1, 2 2 -> 2, 0 1 -> 3, 2 1 -> 4,
// 1 1 -> 5); missing when a side has no haplotype.
__m128i genotype_codes(__m128i x, __m128i y) {
  const __m128i unknown = _mm_set1_epi8(kUnknownAllele);
  const __m128i none = _mm_set1_epi8(kNoHaplotype);
  const __m128i ux = _mm_cmpeq_epi8(x, unknown), uy = _mm_cmpeq_epi8(y, unknown);
  // A comparison mask is -1 where it holds, so subtracting it twice adds 2: for alleles 2 and 1
  // the average is 2 and the code becomes 4. Bytes without a haplotype give a meaningless value
  // here, which the select below replaces.
  const __m128i g =
      _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_add_epi8(_mm_add_epi8(ux, ux), _mm_add_epi8(uy, uy)));
  const __m128i no_pair = _mm_or_si128(_mm_cmpeq_epi8(x, none), _mm_cmpeq_epi8(y, none));
  return select(no_pair, _mm_set1_epi8(kMissing), g);
}
int8_t genotype_code(int8_t x, int8_t y) {
  if (x == kNoHaplotype || y == kNoHaplotype) return kMissing;
  return static_cast<int8_t>((x + y + 1) / 2 + 2 * (x == kUnknownAllele) +
                             2 * (y == kUnknownAllele));
}

// On a male's X only the homozygous codes stay; the others become missing.
__m128i hemizygous(__m128i g) {
  const __m128i keep =
      _mm_or_si128(_mm_cmpeq_epi8(g, _mm_setzero_si128()), _mm_cmpeq_epi8(g, _mm_set1_epi8(2)));
  return select(keep, g, _mm_set1_epi8(kMissing));
}

void pair_codes(const int8_t* x, const int8_t* y, long n, bool x_rule, int8_t* out) {
  long i = 0;
  for (; i + kVector <= n; i += kVector) {
    const __m128i g = genotype_codes(load(x + i), load(y + i));
    store(out + i, x_rule ? hemizygous(g) : g);
  }
  for (; i < n; ++i) {
    const int8_t g = genotype_code(x[i], y[i]);
    out[i] = (x_rule && g != 0 && g != 2) ? static_cast<int8_t>(kMissing) : g;
  }
}

void fill_side(const int8_t* alleles, long n, int8_t* out) {
  // A null pointer stands for a segment without a haplotype; the filler written here makes
  // genotype_codes report the whole segment as missing.
  if (alleles != nullptr) {
    std::memcpy(out, alleles, static_cast<size_t>(n));
  } else {
    std::memset(out, kNoHaplotype, static_cast<size_t>(n));
  }
}

}  // namespace

void gather_haplotypes(const RunState& rs, int32_t a, int8_t* side1, int8_t* side2) {
  const Segments& sg = rs.seg;
  const StepTables& st = rs.st;
  // An animal's pairs lie one segment's stride apart and point anywhere into the library, so
  // both are fetched ahead: the pair some segments on, the haplotypes of the next few.
  constexpr int32_t kPairsAhead = 16, kHaplotypesAhead = 4;
  for (int32_t s = 1; s <= sg.nseg; ++s) {
    if (s + kPairsAhead <= sg.nseg) __builtin_prefetch(&st.pnthap(1, a, s + kPairsAhead));
    if (s + kHaplotypesAhead <= sg.nseg) {
      const int32_t n = s + kHaplotypesAhead;
      for (int32_t p = 1; p <= 2; ++p)
        if (const int32_t h = st.pnthap(p, a, n); h >= 1) {
          const int8_t* col = st.haps.column(h, n);
          // A haplotype can span several cache lines, so both its first and its last byte are
          // hinted.
          __builtin_prefetch(col);
          __builtin_prefetch(col + sg.seglen(n) - 1);
        }
    }
    // Loci are numbered from 1 but the buffers from 0: a segment starting at locus 101 is written
    // from offset 100. Only loci inside a segment are written, so the segments must cover the map
    // for the buffers to be complete.
    const long start = sg.segstart(s) - 1;
    const long len = sg.seglen(s);
    const int32_t h1 = st.pnthap(1, a, s), h2 = st.pnthap(2, a, s);
    fill_side(h1 >= 1 ? st.haps.column(h1, s) : nullptr, len, side1 + start);
    fill_side(h2 >= 1 ? st.haps.column(h2, s) : nullptr, len, side2 + start);
  }
}

// Gives a 0-based offset, or nloci when no segment is on X. create_genotype applies the male rule
// from its x_from to the end, so such an offset suits it only if no autosomal segment follows the
// first X segment.
long first_x_locus(const RunState& rs) {
  const Segments& sg = rs.seg;
  for (int32_t s = 1; s <= sg.nseg; ++s)
    if (is_x_segment(rs, s)) return sg.segstart(s) - 1;
  return rs.map.nloci;
}

void create_genotype(const int8_t* side1, const int8_t* side2, long nloci, long x_from,
                     int8_t* outgeno) {
  // Clamped so that neither part has a negative length; an x_from of nloci or more leaves the
  // second part empty and turns the male rule off.
  const long autosomal = std::min(std::max(x_from, 0L), nloci);
  pair_codes(side1, side2, autosomal, false, outgeno);
  pair_codes(side1 + autosomal, side2 + autosomal, nloci - autosomal, true, outgeno + autosomal);
}

void overlay_observed(const int8_t* mapgeno, int8_t* outgeno, long nloci) {
  const __m128i two = _mm_set1_epi8(2);
  long j = 0;
  for (; j + kVector <= nloci; j += kVector) {
    const __m128i m = load(mapgeno + j);
    // The unsigned maximum with 2 equals 2 only for bytes 0, 1 and 2. Negative codes read as 128
    // or more and fail, which matches the range test in the scalar loop.
    const __m128i observed = _mm_cmpeq_epi8(_mm_max_epu8(m, two), two);
    store(outgeno + j, select(observed, m, load(outgeno + j)));
  }
  for (; j < nloci; ++j) {
    const int8_t m = mapgeno[j];
    if (m >= 0 && m <= 2) outgeno[j] = m;
  }
}

void count_codes(const int8_t* outgeno, long nloci, std::array<int64_t, 10>& codefreq) {
  __m128i lanes[kCodesWritten];
  for (__m128i& l : lanes) l = _mm_setzero_si128();
  std::array<int64_t, kCodesWritten> counts{};
  const auto add_lanes = [&]() {
    for (int c = 0; c < kCodesWritten; ++c) {
      counts[static_cast<size_t>(c)] += sse::sum_lanes(lanes[c]);
      lanes[c] = _mm_setzero_si128();
    }
  };
  long j = 0;
  int blocks = 0;
  for (; j + kVector <= nloci; j += kVector) {
    const __m128i g = load(outgeno + j);
    for (int c = 0; c < kCodesWritten; ++c)
      lanes[c] = sse::count_lanes(lanes[c], _mm_cmpeq_epi8(g, _mm_set1_epi8(static_cast<char>(c))));
    // Each block adds at most 1 to a byte lane, so the lanes are emptied into the wide counts once
    // kLaneLimit blocks are in. The call after the loop collects the blocks of the last, partial
    // round.
    if (++blocks == sse::kLaneLimit) {
      add_lanes();
      blocks = 0;
    }
  }
  add_lanes();
  for (; j < nloci; ++j)
    if (outgeno[j] >= 0 && outgeno[j] < kCodesWritten) ++counts[static_cast<size_t>(outgeno[j])];
  // Added to and not assigned, so codefreq builds up over calls. Codes outside 0 to kCodesWritten
  // - 1 are left out of it.
  for (int c = 0; c < kCodesWritten; ++c)
    codefreq[static_cast<size_t>(c)] += counts[static_cast<size_t>(c)];
}

int8_t best_call(int8_t code, float afreq) {
  switch (code) {
    case 3:
      // The cast truncates, so adding 0.5 rounds the unknown allele to the likelier one: afreq 0.3
      // gives 0 and 0.7 gives 1. Code 4 already has one second allele, so the same frequencies
      // give 1 and 2.
      return static_cast<int8_t>(afreq + 0.5f);
    case 4:
      return static_cast<int8_t>(afreq + 1.5f);
    case 5:
      // With both alleles unknown the frequency alone decides: 0.7 gives 2, 0.5 gives 1 and 0.2
      // gives 0. Both bounds themselves fall to the heterozygous call.
      if (afreq > kBestCallHigh) return 2;
      return afreq >= kBestCallLow ? 1 : 0;
    default:
      return code;
  }
}

void recode_for_output(int32_t genout, const float* afreq, int8_t* outgeno, long nloci) {
  // Option 5 keeps only codes 0 to 2, option 2 replaces partly known codes by their best call, and
  // other values leave the codes as they are.
  if (genout == 5) {
    for (long j = 0; j < nloci; ++j) outgeno[j] = outgeno[j] > 2 ? kMissing : outgeno[j];
  } else if (genout == 2) {
    for (long j = 0; j < nloci; ++j)
      if (outgeno[j] > 2) outgeno[j] = best_call(outgeno[j], afreq[j]);
  }
}

// An ungenotyped animal's missing loci go into both tables, so missimp stays a part of misscnt;
// missing_fractions relies on this when it subtracts one from the other.
void count_missing(const int8_t* outgeno, long nloci, bool ungenotyped, Table1<int32_t>& misscnt,
                   Table1<int32_t>& missimp) {
  const __m128i missing = _mm_set1_epi8(kMissing);
  const auto add = [](int32_t* counts, __m128i mask) {
    // Each byte of the mask (-1 or 0) widened to a 32-bit -1 or 0 and subtracted.
    const __m128i lo = _mm_unpacklo_epi8(mask, mask), hi = _mm_unpackhi_epi8(mask, mask);
    // Unpacking keeps the locus order, so parts[k] belongs to the four counters from 4 * k on.
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo),
                              _mm_unpacklo_epi16(hi, hi), _mm_unpackhi_epi16(hi, hi)};
    for (int k = 0; k < 4; ++k) {
      __m128i* p = reinterpret_cast<__m128i*>(counts + 4 * k);
      _mm_storeu_si128(p, _mm_sub_epi32(_mm_loadu_si128(p), parts[k]));
    }
  };
  int32_t* all = misscnt.data();
  int32_t* imputed = missimp.data();
  long j = 0;
  for (; j + kVector <= nloci; j += kVector) {
    const __m128i mask = _mm_cmpeq_epi8(load(outgeno + j), missing);
    // A block without a missing code would add only zeros, so its counters are not touched.
    if (_mm_movemask_epi8(mask) == 0) continue;
    add(all + j, mask);
    if (ungenotyped) add(imputed + j, mask);
  }
  for (; j < nloci; ++j) {
    const int32_t m = outgeno[j] == kMissing;
    all[j] += m;
    if (ungenotyped) imputed[j] += m;
  }
}

}  // namespace segfill
