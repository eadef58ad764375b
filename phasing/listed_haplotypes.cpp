#include "phasing/listed_haplotypes.hpp"

#include <algorithm>

#include "phasing/parallel.hpp"

namespace segfill {

int32_t count_listed_haplotypes(RunState& rs, const std::vector<int32_t>& typed) {
  StepTables& st = rs.st;
  const long nseg = rs.seg.nseg;
  const int32_t maxhap = static_cast<int32_t>(st.hapcount.range1().size());
  std::vector<int32_t> highest(static_cast<size_t>(std::max(nseg, 0L)) + 1, 0);  // by segment
  parallel_for(team_size(rs), 1, nseg, [&](long s, int) {
    for (const int32_t a : typed) count_pair(st, a, s);
    // The listing's order: positions of the search order holding a haplotype chosen at least once.
    int32_t n = 0;
    for (int32_t i = 1; i <= maxhap; ++i) {
      const int32_t h = st.hapord(i, s);
      if (h < 1 || h > maxhap || st.hapcount(h, s) < 1) continue;
      ++n;
      highest[static_cast<size_t>(s)] = std::max(highest[static_cast<size_t>(s)], h);
    }
    st.nhaps(s) = n;
  });
  return *std::max_element(highest.begin(), highest.end());
}

}  // namespace segfill
