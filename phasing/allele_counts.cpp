#include "phasing/allele_counts.hpp"

#include <array>

namespace segfill {

int32_t count_alleles(RunState& rs, int32_t a) {
  Loci& loc = rs.loc;
  const bool current = rs.an.birth(a) >= rs.curdate;
  const bool first_step = rs.step == 1;
  const int8_t* g = loc.outgeno.data();
  int32_t* freqsum = loc.freqsum.data();
  int32_t* freqn = loc.freqn.data();
  int32_t* sumcur = loc.sumcur.data();
  int32_t* ncur = loc.ncur.data();
  int32_t* obscnt = loc.obscnt.data();
  int32_t nmiss = 0;
  for (long i = 0; i < rs.map.nloci; ++i) {
    const int32_t v = g[i];
    if (v == kMissing) {
      ++nmiss;
      continue;
    }
    freqsum[i] += v;
    freqn[i] += 1;
    if (current) {
      sumcur[i] += v;
      ncur[i] += 1;
    }
    if (first_step) obscnt[i] += 1;
  }
  return nmiss;
}

void count_codes(RunState& rs) {
  std::array<int64_t, 256> counts{};
  const int8_t* g = rs.loc.outgeno.data();
  for (long i = 0; i < rs.map.nloci; ++i) ++counts[static_cast<uint8_t>(g[i])];
  for (size_t c = 0; c < rs.codefreq.size(); ++c) rs.codefreq[c] += counts[c];
}

int32_t density_class(int32_t nmiss, int32_t nloci, bool haveprior) {
  const float m = static_cast<float>(nmiss);
  const float n = static_cast<float>(nloci);
  if (m <= 0.6f * n || haveprior) return 1;
  if (m < 0.95f * n) return 2;
  return 0;
}

}  // namespace segfill
