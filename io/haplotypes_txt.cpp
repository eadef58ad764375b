#include "io/haplotypes_txt.hpp"

#include <algorithm>

#include "io/digit_record.hpp"

namespace segfill {

namespace {
constexpr float kUpperAlleleFreq = 0.66666f;
constexpr float kLowerAlleleFreq = 0.33333f;

// Side digits of one haplotype over n loci into every second entry of out; unknown alleles take
// unknown[i].
void side_digits(const int8_t* allele, const int8_t* unknown, long n, int8_t* out) {
  for (long i = 0; i < n; ++i)
    out[2 * i] = allele[i] == kUnknownAllele ? unknown[i] : static_cast<int8_t>(allele[i] / 2 + 1);
}
}  // namespace

int8_t unknown_allele_digit(int32_t p, bool genotyped, float afreq) {
  if (genotyped) return static_cast<int8_t>(p == 1 ? 1 : 2);
  if (afreq > kUpperAlleleFreq) return 2;
  if (afreq >= kLowerAlleleFreq) return static_cast<int8_t>(p == 1 ? 1 : 2);
  return 1;
}

UnknownAlleleDigits unknown_allele_digits(const Table1<float>& afreq, int32_t nloci) {
  UnknownAlleleDigits u;
  u.side1.resize(static_cast<size_t>(std::max(nloci, 0)));
  u.side2.resize(u.side1.size());
  for (int32_t j = 1; j <= nloci; ++j) {
    u.side1[static_cast<size_t>(j - 1)] = unknown_allele_digit(1, false, afreq(j));
    u.side2[static_cast<size_t>(j - 1)] = unknown_allele_digit(2, false, afreq(j));
  }
  return u;
}

void build_haplotype_line(const RunState& rs, int32_t a, bool genotyped,
                          const UnknownAlleleDigits& unknown, int8_t* hapline) {
  const Segments& sg = rs.seg;
  const StepTables& st = rs.st;
  const int8_t d1 = unknown_allele_digit(1, true, 0), d2 = unknown_allele_digit(2, true, 0);
  for (int32_t s = 1; s <= sg.nseg; ++s) {
    const long start = sg.segstart(s) - 1;
    const long len = sg.seglen(s);
    int8_t* out = hapline + 2 * start;
    for (int32_t p = 1; p <= 2; ++p) {
      int8_t* side = out + (p - 1);
      const int32_t h = st.pnthap(p, a, s);
      if (genotyped) {
        const int8_t d = p == 1 ? d1 : d2;
        if (h < 1) {
          for (long i = 0; i < len; ++i) side[2 * i] = d;
          continue;
        }
        const int8_t* allele = st.haps.column(h, s);
        for (long i = 0; i < len; ++i)
          side[2 * i] = allele[i] == kUnknownAllele ? d : static_cast<int8_t>(allele[i] / 2 + 1);
        continue;
      }
      const int8_t* u = (p == 1 ? unknown.side1.data() : unknown.side2.data()) + start;
      if (h < 1) {
        for (long i = 0; i < len; ++i) side[2 * i] = u[i];
        continue;
      }
      side_digits(st.haps.column(h, s), u, len, side);
    }
  }
}

void write_haplotypes_record(OutFile& out, std::string& line, int32_t id, int32_t nloci,
                             const int8_t* hapline, long per_line) {
  write_digit_record(out, line, id, 1, nloci, hapline, 2L * nloci, per_line);
}

}  // namespace segfill
