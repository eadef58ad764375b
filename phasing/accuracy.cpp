/*
 * Estimates how well an animal's genotypes were imputed and decides from that whether its outputs
 * are written. The known alleles become a count of filled loci, which feeds the accuracy estimate,
 * whose result the distribution decision compares with the threshold. No state is kept between
 * calls.
 */
#include "phasing/accuracy.hpp"

#include <algorithm>

#include "core/byte_lanes.hpp"

namespace segfill {

int64_t known_alleles(const int8_t* side1, const int8_t* side2, long nloci) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi8(2);
  int64_t known = 0;
  long j = 0;
  while (j + 16 <= nloci) {
    // Two additions per block.
    __m128i lanes = zero;
    // A lane can gain 2 per block, one from each side, so the lanes are summed after half of
    // kLaneLimit blocks.
    for (int blocks = 0; blocks < sse::kLaneLimit / 2 && j + 16 <= nloci; ++blocks, j += 16)
      for (const int8_t* side : {side1, side2}) {
        const __m128i x = sse::load(side + j);
        lanes =
            sse::count_lanes(lanes, _mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(x, two)));
      }
    known += sse::sum_lanes(lanes);
  }
  for (; j < nloci; ++j)
    known += (side1[j] == 0 || side1[j] == 2) + (side2[j] == 0 || side2[j] == 2);
  return known;
}

int32_t filled_count(int64_t known, bool genotyped, int32_t density, int32_t nobs) {
  const int32_t filled = static_cast<int32_t>(known / 2);
  // With 1001 known alleles filled is 500; a genotyped animal of density 1 with 600 observed loci
  // reports 600.
  return genotyped && density == 1 ? std::max(filled, nobs) : filled;
}

double genome_length_term(int64_t genomelen) {
  const float product = static_cast<float>(genomelen) * 120.0f;
  return static_cast<double>(product) / 3.0e9;
}

float accuracy_estimate(int32_t nobs, int32_t nloci, int32_t nhd, double xoexp, int32_t ngprog,
                        int32_t filled) {
  const float obs = static_cast<float>(nobs);
  const float n = static_cast<float>(nloci);
  const float c0 = 0.9998f * obs;
  float v;
  if (nobs >= 1) {
    const float ref = static_cast<float>(nhd);
    // The weight of the reference grows with its size: nhd 50 gives 0.5, 950 gives 0.95 and 0
    // gives 0.
    const float r = ref / (50.0f + ref);
    const float t = obs * r;
    const double u = static_cast<double>(t) / (static_cast<double>(nobs) + xoexp);
    v = static_cast<float>(u) * static_cast<float>(nloci - nobs);
  } else {
    const float np = static_cast<float>(ngprog);
    const float q = np / (1.0f + np);
    // With no observed loci, 800 filled of 1000 and 4 progeny, q is 0.8, v is 640 and the estimate
    // is 0.64.
    v = static_cast<float>(filled - nobs) * q;
  }
  return (c0 + v) / n;
}

Distribution distribution_decision(float corr2, bool genotyped, char sex, int32_t damout) {
  Distribution d;
  // A NaN estimate takes the else branch, so a genotyped animal then counts as poor.
  if (passes_threshold(corr2)) {
    d.distrib = genotyped || (damout >= 1 && sex == 'F') || (damout == 2 && sex == 'M');
    d.male = !genotyped && sex == 'M';
  } else {
    d.poor = genotyped;
  }
  return d;
}

}  // namespace segfill
