#include "app/end_of_run.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "data/segmentation.hpp"
#include "io/allele_frequency.hpp"
#include "io/code_frequencies.hpp"
#include "phasing/allele_frequency.hpp"

namespace segfill {

namespace {

constexpr long kSegmentColumns = 9999;  // I7 values of one line of the segment tables

// Values of a segment table line, (I3,9999I7) when the first value is the chromosome, else
// (3X,9999I7). Values beyond a line's codes start the layout again on a new line.
void write_segment_row(OutFile& out, bool chromosome_first, const std::vector<int32_t>& values,
                       std::string& line) {
  // With chromosome_first the list must hold at least one value, as the first is taken unchecked.
  // An empty list without it still gives one empty line. A chromosome row of 10001 values puts
  // 10000 on its first line and the last one, three wide, on a second.
  size_t k = 0;
  do {
    line.clear();
    if (chromosome_first) {
      append_iw(line, 3, values[k++]);
    } else if (k < values.size()) {
      line.append(3, ' ');
    }
    for (long n = 0; n < kSegmentColumns && k < values.size(); ++n) append_iw(line, 7, values[k++]);
    out.write_line(line);
  } while (k < values.size());
}

// Segments of chromosome c in the last step as the tables count them.
int32_t table_segments(const RunState& rs, int32_t c) {
  if (rs.seg.maxlen < 1) return 0;
  return segments_of_chromosome(rs.map.chrfirst(c), rs.map.chrlast(c), rs.seg.maxlen);
}

// One table of the last step's segments by chromosome: a value per segment from per_segment.
void write_segment_table(const RunState& rs, OutFile& log, const char* title,
                         const Table1<int32_t>& per_segment) {
  const SnpMap& m = rs.map;
  std::string line;
  std::vector<int32_t> values;
  write_free(log, {title});
  if (m.maxchrome >= 1)
    for (int32_t j = 1; j <= table_segments(rs, 1); ++j) values.push_back(j);
  write_segment_row(log, false, values, line);
  write_free(log, {"Chrome"});
  int32_t k = 1;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const int32_t n = table_segments(rs, c);
    values.assign(1, c);
    // Without a step (steps below 1) there are no segments to show.
    for (int32_t s = k; s < k + n && s <= rs.seg.nseg; ++s) values.push_back(per_segment(s));
    write_segment_row(log, true, values, line);
    k += std::max(n, 0);
  }
}

void write_code_frequencies(const RunState& rs, OutFile& log) {
  write_free(log, {});
  write_free(log, {"Frequency of codes in genotypes.filled"});
  write_code_frequency_lines(log, rs.codefreq, rs.nrec, rs.map.nloci);
  if (rs.opt.genout == 5)
    write_free(log, {"Codes 3 and 4 written as code 5 with option genout = 5"});
}

void write_count_lines(const RunState& rs, OutFile& log) {
  const int32_t damout = rs.opt.damout;
  if (rs.opt.genout >= 1) write_free(log, {rs.nrec, " records written to genotypes.filled"});
  if (damout >= 1)
    write_free(log, {damout == 2 ? rs.nimp - rs.nmale : rs.nimp,
                     " female ancestor genotypes imputed from progeny"});
  if (damout == 2) write_free(log, {rs.nmale, " male ancestor genotypes imputed from progeny"});
  if (rs.nmale >= 1) write_free(log, {rs.nmale, " male ancestor genotypes that could be imputed"});
  write_free(log, {rs.npoor, " genotyped animals with poor imputation not distributed"});
}

void write_allele_frequencies(RunState& rs, OutFile& out) {
  Loci& loc = rs.loc;
  write_allele_frequency_header(out);
  std::string line;
  for (int32_t i = 1; i <= rs.map.nloci; ++i) {
    loc.curfreq(i) = current_frequency(loc.sumcur(i), loc.ncur(i));
    loc.basefreq(i) = base_frequency(loc.sumbase(i), loc.nbase(i), loc.curfreq(i));
    loc.afreq(i) = clamp_frequency(loc.afreq(i));
    loc.basefreq(i) = clamp_frequency(loc.basefreq(i));
    loc.curfreq(i) = clamp_frequency(loc.curfreq(i));
    const MissingFractions f = missing_fractions(loc.obscnt(i), rs.nread, loc.misscnt(i),
                                                 loc.missimp(i), rs.nrec, rs.nimp);
    write_allele_frequency_record(
        out, line, i,
        {loc.afreq(i), loc.basefreq(i), loc.curfreq(i), f.input, f.output, f.imputed, f.all});
  }
}

}  // namespace

void write_end_of_run_summaries(RunState& rs, Files& files) {
  OutFile& log = files.log;
  write_code_frequencies(rs, log);
  write_free(log, {});
  // The larger of the last step's highest listed haplotype number and, with several steps, the
  // largest library of the step before it.
  write_free(log,
             {std::max(rs.mostn, rs.highest_listed), " maximum haplotype number within segment"});
  write_free(log, {});
  write_segment_table(rs, log, "         Starting marker within each segment", rs.seg.segstart);
  write_free(log, {});
  write_segment_table(rs, log, "         Number of haplotypes found within each segment",
                      rs.st.nhaps);
  write_free(log, {});
  write_count_lines(rs, log);
  write_allele_frequencies(rs, files.allele_frequency);
}

void write_closing_line(OutFile& log) {
  write_free(log, {});
  write_free(log, {"Program segfill completed normally"});
}

}  // namespace segfill
