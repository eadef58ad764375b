#include "phasing/accuracy.hpp"

#include <algorithm>

namespace segfill {

int32_t filled_count(const RunState& rs, int32_t a) {
  const StepTables& st = rs.st;
  const Segments& sg = rs.seg;
  int64_t known = 0;
  for (int32_t s = 1; s <= sg.nseg; ++s) {
    const int32_t len = sg.seglen(s);
    if (len < 1) continue;
    for (int32_t p = 1; p <= 2; ++p) {
      const int32_t h = st.pnthap(p, a, s);
      if (h < 1) continue;
      const int8_t* allele = st.haps.column(h, s);
      int32_t n = 0;
      for (int32_t i = 0; i < len; ++i) n += allele[i] != 1;
      known += n;
    }
  }
  int32_t filled = static_cast<int32_t>(known / 2);
  if (rs.an.genorec(a) >= 1 && rs.an.density(a) == 1) filled = std::max(filled, rs.an.nobs(a));
  return filled;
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
    const float r = ref / (50.0f + ref);
    const float t = obs * r;
    const double u = static_cast<double>(t) / (static_cast<double>(nobs) + xoexp);
    v = static_cast<float>(u) * static_cast<float>(nloci - nobs);
  } else {
    const float np = static_cast<float>(ngprog);
    const float q = np / (1.0f + np);
    v = static_cast<float>(filled - nobs) * q;
  }
  return (c0 + v) / n;
}

Distribution distribution_decision(float corr2, bool genotyped, char sex, int32_t damout) {
  Distribution d;
  if (passes_threshold(corr2)) {
    d.distrib = genotyped || (damout >= 1 && sex == 'F') || (damout == 2 && sex == 'M');
    d.male = !genotyped && sex == 'M';
  } else {
    d.poor = genotyped;
  }
  return d;
}

}  // namespace segfill
