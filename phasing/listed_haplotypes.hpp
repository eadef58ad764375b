#pragma once
// What the haplotype listings report, computed before they are written: how often each
// haplotype was chosen, how many each segment lists, and the highest haplotype number listed.
#include <cstdint>
#include <vector>

#include "data/run_state.hpp"

namespace segfill {

// Animal a's pair in segment s counted in hapcount (each side that holds a haplotype).
inline void count_pair(StepTables& st, int32_t a, long s) {
  for (int32_t p = 1; p <= 2; ++p) {
    const int32_t h = st.pnthap(p, a, s);
    if (h >= 1) ++st.hapcount(h, s);
  }
}

// The pairs of the genotyped animals (typed, in animal-number order) counted in every segment,
// then nhaps(s) := the haplotypes segment s lists (those counted at least once). Returns the
// highest haplotype number listed in any segment (0 when none is). In parallel over segments.
int32_t count_listed_haplotypes(RunState& rs, const std::vector<int32_t>& typed);

}  // namespace segfill
