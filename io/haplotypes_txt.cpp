/*
 * Turns an animal's two allele rows into one row of digit pairs and hands it to the digit record
 * writer. The digits for unknown alleles are worked out per locus beforehand by
 * unknown_allele_digits, so building a line only selects between them and the known digits. Full
 * vectors are handled with SSE and the remaining loci one at a time, and both ways must give the
 * same digits.
 */
#include "io/haplotypes_txt.hpp"

#include <algorithm>

#include "core/byte_lanes.hpp"
#include "io/digit_record.hpp"

namespace segfill {

namespace {
constexpr float kUpperAlleleFreq = 0.66666f;
constexpr float kLowerAlleleFreq = 0.33333f;
constexpr int kVector = sse::kLanes;

// The digit of each allele: 1 for allele 0, 2 for allele 2, u for an unknown allele or a side
// without a haplotype.
__m128i allele_digits(__m128i x, __m128i u) {
  const __m128i unknown = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kUnknownAllele)),
                                       _mm_cmpeq_epi8(x, _mm_set1_epi8(kNoHaplotype)));
  // A byte compare yields -1 where equal, so subtracting it gives 1 - (-1) = 2 for allele 2 and 1
  // - 0 = 1 for allele 0.
  const __m128i known = _mm_sub_epi8(_mm_set1_epi8(1), _mm_cmpeq_epi8(x, _mm_set1_epi8(2)));
  return sse::select(unknown, u, known);
}
int8_t allele_digit(int8_t x, int8_t u) {
  return (x == kUnknownAllele || x == kNoHaplotype) ? u : static_cast<int8_t>(x / 2 + 1);
}

// The side-1 and side-2 digits of n loci into out, pair by pair.
void interleave_digits(const int8_t* x, const int8_t* y, const int8_t* ux, const int8_t* uy, long n,
                       int8_t* out) {
  long i = 0;
  // Each pass takes kVector loci from both sides and writes twice as many digits, low halves
  // first. Side digits 1,2 and 2,2 come out as 1,2,2,2. Stopping at the last full vector keeps the
  // loads within n.
  for (; i + kVector <= n; i += kVector) {
    const __m128i dx = allele_digits(sse::load(x + i), sse::load(ux + i));
    const __m128i dy = allele_digits(sse::load(y + i), sse::load(uy + i));
    sse::store(out + 2 * i, _mm_unpacklo_epi8(dx, dy));
    sse::store(out + 2 * i + kVector, _mm_unpackhi_epi8(dx, dy));
  }
  for (; i < n; ++i) {
    out[2 * i] = allele_digit(x[i], ux[i]);
    out[2 * i + 1] = allele_digit(y[i], uy[i]);
  }
}
}  // namespace

// A frequency equal to either bound falls in the middle band, and a NaN fails both comparisons and
// gives 1.
int8_t unknown_allele_digit(int32_t p, bool genotyped, float afreq) {
  if (genotyped) return static_cast<int8_t>(p == 1 ? 1 : 2);
  if (afreq > kUpperAlleleFreq) return 2;
  if (afreq >= kLowerAlleleFreq) return static_cast<int8_t>(p == 1 ? 1 : 2);
  return 1;
}

UnknownAlleleDigits unknown_allele_digits(const Table1<float>& afreq, int32_t nloci) {
  const size_t n = static_cast<size_t>(std::max(nloci, 0));
  UnknownAlleleDigits u;
  u.side1.resize(n);
  u.side2.resize(n);
  for (int32_t j = 1; j <= nloci; ++j) {
    u.side1[static_cast<size_t>(j - 1)] = unknown_allele_digit(1, false, afreq(j));
    u.side2[static_cast<size_t>(j - 1)] = unknown_allele_digit(2, false, afreq(j));
  }
  // A genotyped animal's digit does not depend on the frequency, so the 0 passed here is ignored.
  // The constant rows still have full length because interleave_digits loads them by locus like
  // the others.
  u.genotyped1.assign(n, unknown_allele_digit(1, true, 0));
  u.genotyped2.assign(n, unknown_allele_digit(2, true, 0));
  return u;
}

void build_haplotype_line(const int8_t* side1, const int8_t* side2, bool genotyped,
                          const UnknownAlleleDigits& unknown, long nloci, int8_t* hapline) {
  const int8_t* u1 = genotyped ? unknown.genotyped1.data() : unknown.side1.data();
  const int8_t* u2 = genotyped ? unknown.genotyped2.data() : unknown.side2.data();
  interleave_digits(side1, side2, u1, u2, nloci, hapline);
}

void write_haplotypes_record(OutFile& out, std::string& line, int32_t id, int32_t nloci,
                             const int8_t* hapline, long per_line) {
  // Two digits per locus: the header value stays nloci while the digit count is 2 * nloci.
  write_digit_record(out, line, id, 1, nloci, hapline, 2L * nloci, per_line);
}

}  // namespace segfill
