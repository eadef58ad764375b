#include "io/hap_listings.hpp"

#include <algorithm>

namespace segfill {

namespace {

constexpr long kFoundPerLine = 99999;  // haplotype numbers of one hap.found line
constexpr int32_t kTableRows = 20;     // rows of segment 1 on standard output
constexpr long kTableDigits = 100;     // alleles per row

}  // namespace

bool lists_records(const RunState& rs, const StepRole& step) {
  return rs.opt.listout == 1 || (rs.opt.listout == -1 && step.last);
}

void write_listing_head_lines(const RunState& rs, OutFile& hap_list, OutFile& hap_found) {
  Fixed().X(31).I(3, rs.steps).X(1).A("steps").write(hap_list);
  hap_list.write_line("  hap_freq  tot_freq    hap_# chro step seg   locus  lngth  haplotypes");
  Fixed().X(10).I(3, rs.steps).X(1).A("steps").write(hap_found);
  write_free(hap_found, {" animal  pnt step segments haplotypes"});
}

void list_segment(const RunState& rs, const StepRole& step, long s, bool write, bool table,
                  OutFile& list, OutFile& log, Fixed& line) {
  const StepTables& st = rs.st;
  const int32_t maxhap = static_cast<int32_t>(st.hapcount.range1().size());
  int64_t total = 0;
  for (int32_t h = 1; h <= maxhap; ++h) total += std::max(st.hapcount(h, s), 0);
  const float t = static_cast<float>(total);
  const int32_t len = rs.seg.seglen(s);
  double cumulative = 0;
  int32_t n = 0;  // listed so far: the table's rows
  for (int32_t i = 1; i <= maxhap; ++i) {
    const int32_t h = st.hapord(i, s);
    if (h < 1 || h > maxhap) continue;
    const int32_t c = st.hapcount(h, s);
    // Every position adds to the cumulative frequency, listed or not; with no positive count
    // nothing is listed, so the 0/0 of an empty segment is never needed.
    if (total > 0) cumulative += static_cast<double>(static_cast<float>(c) / t);
    if (c < 1) continue;
    ++n;
    const int8_t* alleles = st.haps.column(h, s);
    if (write) {
      const float hap_freq = static_cast<float>(c) * 100.0f / t;
      line.clear();
      line.F(10, 5, hap_freq)
          .F(10, 5, 100.0 * cumulative)
          // A warm start reads these fields back by their columns.
          .Icol(10, h)
          .Icol(3, rs.seg.segchrom(s))
          .Icol(3, step.number)
          .Icol(7, s)
          .Icol(8, rs.seg.segstart(s))
          .Icol(6, len)
          .X(1)
          .digits(alleles, len)
          .write(list);
    }
    if (table && n <= kTableRows) {
      line.clear();
      line.I(7, i).I(7, c).X(2).digits(alleles, std::min<long>(len, kTableDigits));
      line.write(log);
    }
  }
}

void write_listing_separators(const StepRole& step, OutFile& hap_list, OutFile& hap_found) {
  Fixed()
      .F(10, 5, 0.0f)
      .F(10, 5, 0.0f)
      .Icol(10, 0)
      .Icol(3, 0)
      .Icol(3, step.number + 1)
      .Icol(7, 0)
      .Icol(8, 0)
      .Icol(6, 0)
      .write(hap_list);
  Fixed().I(10, 0).I(2, 0).I(3, step.number + 1).I(6, 0).write(hap_found);
}

void write_hap_found_record(const RunState& rs, const StepRole& step, OutFile& out, int32_t a,
                            int32_t p) {
  if (!out.is_open()) return;
  const long nseg = rs.seg.nseg;
  Fixed line;
  line.I(10, rs.an.animid(a)).I(2, p).I(3, step.number).I(6, nseg).X(3);
  // Past 99999 numbers the record goes on in further lines of the repeated group.
  for (long s = 1; s <= nseg; ++s) {
    if (s > 1 && (s - 1) % kFoundPerLine == 0) {
      line.write(out);
      line.clear();
    }
    line.X(1).I0(rs.st.pnthap(p, a, s));
  }
  line.write(out);
}

}  // namespace segfill
