#pragma once
// What the run states filled by hand for the unit tests share: the team, as start-up sets it from
// the thread runtime, and a segmentation given as segment lengths on chromosome 1, or from
// x_first on on chromosome 2, the X.
#include <omp.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "data/run_state.hpp"

namespace segfill::testing {

// The team the runtime would give a run (OMP_NUM_THREADS), as set_thread_count leaves it.
inline void use_runtime_team(RunState& rs) { rs.nthreads = omp_get_max_threads(); }

// The map's loci and chromosomes of the segmentation (XChrom past the last one without an X):
// before the tables are sized.
inline void set_map_of_segments(RunState& rs, const std::vector<int32_t>& seglens,
                                int32_t x_first = 0) {
  rs.map.nloci = std::accumulate(seglens.begin(), seglens.end(), 0);
  rs.map.minchrome = 1;
  rs.map.maxchrome = x_first > 0 ? 2 : 1;
  rs.map.XChrom = x_first > 0 ? 2 : rs.map.maxchrome + 1;
}

// The segments themselves, each chromosome's first and last, Xseg and maxlen: once
// size_animal_and_locus_tables has sized the segment tables.
inline void lay_out_segments(RunState& rs, const std::vector<int32_t>& seglens,
                             int32_t x_first = 0) {
  const int32_t nseg = static_cast<int32_t>(seglens.size());
  rs.map.chrseg1.size({1, rs.map.maxchrome});
  rs.map.chrsegn.size({1, rs.map.maxchrome});
  rs.map.chrseg1(1) = 1;
  rs.map.chrsegn(1) = x_first > 0 ? x_first - 1 : nseg;
  if (x_first > 0) {
    rs.map.chrseg1(2) = x_first;
    rs.map.chrsegn(2) = nseg;
  }
  rs.seg.nseg = nseg;
  rs.seg.Xseg = x_first > 0 ? x_first : rs.map.nloci;
  rs.seg.segstart(0) = 0;
  rs.seg.seglen(0) = 1;
  for (int32_t s = 1; s <= nseg; ++s) {
    rs.seg.segstart(s) = rs.seg.segstart(s - 1) + rs.seg.seglen(s - 1);
    rs.seg.seglen(s) = seglens[static_cast<size_t>(s - 1)];
    rs.seg.segchrom(s) = x_first > 0 && s >= x_first ? 2 : 1;
  }
  rs.seg.maxlen = *std::max_element(seglens.begin(), seglens.end());
}

}  // namespace segfill::testing
