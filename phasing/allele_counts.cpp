#include "phasing/allele_counts.hpp"

#include <array>
#include <vector>

#include "phasing/parallel.hpp"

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
  return static_cast<int32_t>(parallel_sum(0, rs.map.nloci - 1L, [&](long i) -> long {
    const int32_t v = g[i];
    if (v == kMissing) return 1;
    freqsum[i] += v;
    freqn[i] += 1;
    if (current) {
      sumcur[i] += v;
      ncur[i] += 1;
    }
    if (first_step) obscnt[i] += 1;
    return 0;
  }));
}

void count_codes(RunState& rs) {
  // Each thread counts its block of loci; the counts are added after the join.
  struct alignas(64) Counts {
    std::array<int64_t, 256> n{};
  };
  std::vector<Counts> counts(static_cast<size_t>(team_size()));
  const int8_t* g = rs.loc.outgeno.data();
  parallel_blocks(0, rs.map.nloci - 1L, [&](long lo, long hi, int t) {
    std::array<int64_t, 256>& n = counts[static_cast<size_t>(t)].n;
    for (long i = lo; i <= hi; ++i) ++n[static_cast<uint8_t>(g[i])];
  });
  for (const Counts& c : counts)
    for (size_t k = 0; k < rs.codefreq.size(); ++k) rs.codefreq[k] += c.n[k];
}

int32_t density_class(int32_t nmiss, int32_t nloci, bool haveprior) {
  const float m = static_cast<float>(nmiss);
  const float n = static_cast<float>(nloci);
  if (m <= 0.6f * n || haveprior) return 1;
  if (m < 0.95f * n) return 2;
  return 0;
}

}  // namespace segfill
