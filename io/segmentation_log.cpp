/*
 * Writes the run log's blocks about segments from values already held in the run state, and
 * changes none of them. Each block begins with an empty line, and table rows use fixed column
 * widths.
 */
#include "io/segmentation_log.hpp"

#include "data/segmentation.hpp"

namespace segfill {

void write_schedule_start(const RunState& rs, OutFile& log) {
  write_free(log, {});
  write_free(log, {"Begin with maxlen ", rs.seg.maxlen});
}

void write_segmentation(const RunState& rs, const StepRole& step, OutFile& log) {
  const SnpMap& m = rs.map;
  const Segments& sg = rs.seg;
  write_free(log, {});
  write_free(log, {" chromosome      length     markers    segments"});
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c)
    Fixed()
        .I(12, c)
        .I(12, chromosome_length(m, c))
        .I(12, m.chrlast(c) - m.chrfirst(c) + 1)
        .I(12, m.chrsegn(c) - m.chrseg1(c) + 1)
        .write(log);
  write_free(log, {});
  write_free(log, {sg.nseg, " total segments across chromosomes"});
  if (step.first) {
    write_free(log, {m.maxloci, " maximum loci on individual chromosome"});
    write_free(log, {m.maxspan, " physical length of longest chromosome"});
    write_free(log, {m.genomelen, " total length of genome processed"});
  }
  write_free(log, {});
}

void write_step_change(const RunState& rs, const StepRole& next, OutFile& log) {
  const Segments& sg = rs.seg;
  write_free(log, {});
  // When mostseg is below 1 there is no segment to look up, so segchrom is not indexed and
  // chromosome 0 is printed.
  Fixed()
      .I(8, rs.mostn)
      .A(" most haplotypes found in segment ")
      .I(8, rs.mostseg)
      .A(" on chromosome ")
      .I(5, rs.mostseg >= 1 ? sg.segchrom(rs.mostseg) : 0)
      .write(log);
  write_free(log, {});
  // The length comes from the run state and not from next, so maxlen must already hold the next
  // step's value when this is called.
  write_free(log, {"Step ", next.number, " change maxlen to ", sg.maxlen});
}

}  // namespace segfill
