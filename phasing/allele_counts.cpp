/*
 * Tallies genotype records: how many loci are missing, which sets the density class, and per locus
 * the sums and counts of observed codes. The per-locus tallies accumulate in the tables of loc
 * over successive calls, each call touching only the loci first..last.
 */
#include "phasing/allele_counts.hpp"

#include <emmintrin.h>

namespace segfill {

int32_t count_missing(const int8_t* geno, long nloci) {
  const __m128i missing = _mm_set1_epi8(kMissing);
  int32_t n = 0;
  long i = 0;
  for (; i + 16 <= nloci; i += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(geno + i));
    n += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(g, missing))));
  }
  for (; i < nloci; ++i) n += geno[i] == kMissing;
  return n;
}

void count_alleles(Loci& loc, const int8_t* geno, long first, long last, bool current,
                   bool first_step, CodeCounts& codes) {
  int32_t* freqsum = loc.freqsum.data();
  int32_t* freqn = loc.freqn.data();
  int32_t* sumcur = loc.sumcur.data();
  int32_t* ncur = loc.ncur.data();
  int32_t* obscnt = loc.obscnt.data();
  for (long i = first - 1; i < last; ++i) {
    const int32_t v = geno[i];
    // Counted before the missing test, so missing codes are tallied too; the cast keeps the index
    // within 0..255 for a negative code.
    ++codes[static_cast<uint8_t>(v)];
    if (v == kMissing) continue;
    freqsum[i] += v;
    freqn[i] += 1;
    if (current) {
      sumcur[i] += v;
      ncur[i] += 1;
    }
    if (first_step) obscnt[i] += 1;
  }
}

int32_t density_class(int32_t nmiss, int32_t nloci, bool haveprior) {
  const float m = static_cast<float>(nmiss);
  const float n = static_cast<float>(nloci);
  // Of 1000 loci, up to 600 missing gives class 1, 601 to 949 class 2, and 950 or more class 0
  // unless haveprior is set.
  if (m <= 0.6f * n || haveprior) return 1;
  if (m < 0.95f * n) return 2;
  return 0;
}

}  // namespace segfill
