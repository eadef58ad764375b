#include "phasing/imputed_genotype.hpp"

namespace segfill {

namespace {
constexpr int kNoHaplotype = 5;  // gentable index of a side without a haplotype
constexpr float kBestCallHigh = 0.6666f;
constexpr float kBestCallLow = 0.3333f;
}  // namespace

void create_genotype(const RunState& rs, int32_t a, int8_t* outgeno) {
  const Segments& sg = rs.seg;
  const StepTables& st = rs.st;
  const bool male = rs.an.sex(a) == 'M';
  // gentable as one flat table of byte codes, row = side-1 index.
  std::array<int8_t, 36> table{};
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) table[static_cast<size_t>(6 * x + y)] =
        static_cast<int8_t>(rs.gentable[static_cast<size_t>(x)][static_cast<size_t>(y)]);
  std::array<int8_t, 36> x_table = table;
  for (int8_t& g : x_table)
    if (g != 0 && g != 2) g = kMissing;
  for (int32_t s = 1; s <= sg.nseg; ++s) {
    const long len = sg.seglen(s);
    int8_t* out = outgeno + (sg.segstart(s) - 1);
    const int8_t* t = (male && is_x_segment(rs, s)) ? x_table.data() : table.data();
    const int32_t h1 = st.pnthap(1, a, s), h2 = st.pnthap(2, a, s);
    if (h1 >= 1 && h2 >= 1) {
      const int8_t* x = st.haps.column(h1, s);
      const int8_t* y = st.haps.column(h2, s);
      for (long i = 0; i < len; ++i) out[i] = t[6 * x[i] + y[i]];
    } else if (h1 >= 1 || h2 >= 1) {
      const int8_t* x = st.haps.column(h1 >= 1 ? h1 : h2, s);
      const int8_t* row = h1 >= 1 ? t + kNoHaplotype : t + 6 * kNoHaplotype;
      const int stride = h1 >= 1 ? 6 : 1;
      for (long i = 0; i < len; ++i) out[i] = row[stride * x[i]];
    } else {
      const int8_t g = t[6 * kNoHaplotype + kNoHaplotype];
      for (long i = 0; i < len; ++i) out[i] = g;
    }
  }
}

void overlay_observed(const int8_t* mapgeno, int8_t* outgeno, long nloci) {
  for (long j = 0; j < nloci; ++j) {
    const int8_t m = mapgeno[j];
    outgeno[j] = (m >= 0 && m <= 2) ? m : outgeno[j];
  }
}

void count_codes(const int8_t* outgeno, long nloci, std::array<int64_t, 10>& codefreq) {
  std::array<int64_t, 256> counts{};
  for (long j = 0; j < nloci; ++j) ++counts[static_cast<uint8_t>(outgeno[j])];
  for (size_t c = 0; c < codefreq.size(); ++c) codefreq[c] += counts[c];
}

int8_t best_call(int8_t code, float afreq) {
  switch (code) {
    case 3:
      return static_cast<int8_t>(afreq + 0.5f);
    case 4:
      return static_cast<int8_t>(afreq + 1.5f);
    case 5:
      if (afreq > kBestCallHigh) return 2;
      return afreq >= kBestCallLow ? 1 : 0;
    default:
      return code;
  }
}

void recode_for_output(int32_t genout, const float* afreq, int8_t* outgeno, long nloci) {
  if (genout == 5) {
    for (long j = 0; j < nloci; ++j) outgeno[j] = outgeno[j] > 2 ? kMissing : outgeno[j];
  } else if (genout == 2) {
    for (long j = 0; j < nloci; ++j)
      if (outgeno[j] > 2) outgeno[j] = best_call(outgeno[j], afreq[j]);
  }
}

void count_missing(const int8_t* outgeno, long nloci, bool ungenotyped, Table1<int32_t>& misscnt,
                   Table1<int32_t>& missimp) {
  int32_t* all = misscnt.data();
  int32_t* imputed = missimp.data();
  for (long j = 0; j < nloci; ++j) {
    const int32_t missing = outgeno[j] == kMissing;
    all[j] += missing;
    if (ungenotyped) imputed[j] += missing;
  }
}

}  // namespace segfill
