#include "data/segmentation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace segfill {

float shrink_ratio(int32_t maxlen, int32_t minlen, int32_t steps) {
  const float q = static_cast<float>(maxlen) / static_cast<float>(minlen);
  const float e = 1.0f / static_cast<float>(steps - 1);
  return std::pow(q, e);
}

int32_t next_segment_length(int32_t maxlen, float ratio) {
  const float x = static_cast<float>(maxlen) / ratio;
  return static_cast<int32_t>(std::lround(x));
}

int64_t chromosome_length(const SnpMap& m, int32_t c) {
  return int64_t{m.chrmaxpos(c)} - m.chrminpos(c) + 1;
}

int32_t segments_of_chromosome(int32_t first, int32_t last, int32_t len) {
  return (last - first) / len + 1;
}

void start_schedule(RunState& rs) {
  rs.seg.maxlen = rs.opt.maxlen;
  // A single step never shrinks its length, so it needs no ratio.
  rs.ratio = rs.steps > 1 ? shrink_ratio(rs.opt.maxlen, rs.opt.minlen, rs.steps) : 1.0f;
}

void segment_genome(RunState& rs) {
  SnpMap& m = rs.map;
  Segments& sg = rs.seg;
  const int32_t len = sg.maxlen;
  sg.Xseg = m.nloci;
  sg.nseg = 0;
  sg.segstart(0) = 0;
  sg.seglen(0) = 1;
  m.genomelen = 0;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const int32_t first = std::min(m.chrfirst(c), m.chrlast(c));
    m.chrfirst(c) = first;
    const int32_t last = m.chrlast(c);
    const int32_t k = segments_of_chromosome(first, last, len);
    // Each segment takes the loci left on the chromosome over the segments still to come, so
    // the longer segments come last and none exceeds len.
    for (int32_t j = 0; j < k; ++j) {
      const int32_t s = sg.nseg + 1 + j;
      sg.segchrom(s) = c;
      sg.segstart(s) = sg.segstart(s - 1) + sg.seglen(s - 1);
      sg.seglen(s) = (last - sg.segstart(s) + 1) / (k - j);
    }
    if (c == m.XChrom) sg.Xseg = sg.nseg + 1;
    m.chrseg1(c) = sg.nseg + 1;
    sg.nseg += k;
    m.chrsegn(c) = sg.nseg;
    m.genomelen += chromosome_length(m, c);
  }
}

void prepare_next_step(RunState& rs) {
  Segments& sg = rs.seg;
  StepTables& st = rs.st;
  PrevStep& prev = rs.prev;

  // The first segment with the most haplotypes; with none anywhere that is segment 1 (or no
  // segment at all when the step has none).
  rs.mostn = 0;
  rs.mostseg = sg.nseg >= 1 ? 1 : 0;
  for (int32_t s = 1; s <= sg.nseg; ++s) {
    if (st.nhaps(s) > rs.mostn) {
      rs.mostn = st.nhaps(s);
      rs.mostseg = s;
    }
  }
  prev.maxlenold = sg.maxlen;
  sg.maxlen = next_segment_length(prev.maxlenold, rs.ratio);

  // The step's own tables are released next, so they become the copies without copying.
  prev.nsegold = sg.nseg;
  prev.segstartold = sg.segstart;
  prev.seglenold = sg.seglen;
  prev.pnthapold = std::move(st.pnthap);
  prev.hapsold = std::move(st.haps);
  st = StepTables{};
}

}  // namespace segfill
