/*
 * Turns integer counts into single-precision allele frequencies and missing fractions. The step's
 * afreq and the current frequency share one formula, which also serves as the fallback when base
 * alleles are too few.
 */
#include "phasing/allele_frequency.hpp"

#include <algorithm>

namespace segfill {

namespace {
constexpr float kHighestFrequency = 0.99999f;
constexpr float kLowestFrequency = 0.00001f;
constexpr int32_t kLeastBaseAlleles = 10;

float quotient(int32_t x, int32_t y) { return static_cast<float>(x) / static_cast<float>(y); }
}  // namespace

float clamp_frequency(float f) {
  // A NaN passes through unchanged, because both comparisons with it are false.
  return std::max(std::min(f, kHighestFrequency), kLowestFrequency);
}

float current_frequency(int32_t sumcur, int32_t ncur) {
  if (ncur < 1) return 0.5f;
  // A genotype carries two alleles, hence the half: codes 2, 1, 1 and 0 sum to 4, and 4 * 0.5 / 4
  // gives 0.5.
  return (static_cast<float>(sumcur) * 0.5f) / static_cast<float>(ncur);
}

float base_frequency(int32_t sumbase, int32_t nbase, float curfreq) {
  if (nbase < kLeastBaseAlleles) return curfreq;
  return (static_cast<float>(sumbase) * 0.5f) / static_cast<float>(nbase);
}

void estimate_allele_frequencies(Loci& loc, int32_t nloci) {
  for (int32_t j = 1; j <= nloci; ++j)
    loc.afreq(j) = current_frequency(loc.freqsum(j), loc.freqn(j));
}

MissingFractions missing_fractions(int32_t obscnt, int32_t nread, int32_t misscnt, int32_t missimp,
                                   int32_t nrec, int32_t nimp) {
  MissingFractions m;
  m.input = 1.0f - quotient(obscnt, nread);
  m.output = quotient(misscnt - missimp, nrec - nimp);
  m.imputed = quotient(missimp, nimp == 0 ? 1 : nimp);
  m.all = quotient(misscnt, nrec);
  return m;
}

}  // namespace segfill
