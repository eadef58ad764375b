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

void start_schedule(RunState& rs) {
  write_free(rs.files.log, {});
  rs.seg.maxlen = rs.opt.maxlen;
  write_free(rs.files.log, {"Begin with maxlen ", rs.seg.maxlen});
  // A single step never shrinks its length, so it needs no ratio.
  rs.ratio = rs.steps > 1 ? shrink_ratio(rs.opt.maxlen, rs.opt.minlen, rs.steps) : 1.0f;
}

void segment_genome(RunState& rs) {
  OutFile& log = rs.files.log;
  SnpMap& m = rs.map;
  Segments& sg = rs.seg;
  const int32_t len = sg.maxlen;
  write_free(log, {});
  write_free(log, {" chromosome      length     markers    segments"});
  sg.Xseg = m.nloci;
  sg.nseg = 0;
  sg.segstart(0) = 0;
  sg.seglen(0) = 1;
  m.genomelen = 0;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const int32_t first = std::min(m.chrfirst(c), m.chrlast(c));
    m.chrfirst(c) = first;
    const int32_t last = m.chrlast(c);
    const int32_t k = (last - first) / len + 1;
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
    const int64_t length = int64_t{m.chrmaxpos(c)} - m.chrminpos(c) + 1;
    Fixed().I(12, c).I(12, length).I(12, last - first + 1).I(12, k).write(log);
    m.genomelen += length;
  }
  write_free(log, {});
  write_free(log, {sg.nseg, " total segments across chromosomes"});
  if (rs.step == 1) {
    write_free(log, {m.maxloci, " maximum loci on individual chromosome"});
    write_free(log, {m.maxspan, " physical length of longest chromosome"});
    write_free(log, {m.genomelen, " total length of genome processed"});
  }
  write_free(log, {});
}

void prepare_next_step(RunState& rs) {
  OutFile& log = rs.files.log;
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
  write_free(log, {});
  Fixed()
      .I(8, rs.mostn)
      .A(" most haplotypes found in segment ")
      .I(8, rs.mostseg)
      .A(" on chromosome ")
      .I(5, rs.mostseg >= 1 ? sg.segchrom(rs.mostseg) : 0)
      .write(log);

  prev.maxlenold = sg.maxlen;
  sg.maxlen = next_segment_length(prev.maxlenold, rs.ratio);
  write_free(log, {});
  write_free(log, {"Step ", rs.step, " change maxlen to ", sg.maxlen});

  // The step's own tables are released next, so they become the copies without copying.
  prev.nsegold = sg.nseg;
  prev.segstartold = sg.segstart;
  prev.seglenold = sg.seglen;
  prev.pnthapold = std::move(st.pnthap);
  prev.hapsold = std::move(st.haps);
  st = StepTables{};
}

}  // namespace segfill
