#include "io/prior_list_reader.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/run_error.hpp"

namespace segfill {

namespace {

constexpr const char* kFile = "hap.listpriors";
constexpr long kFirstDigitColumn = 59;

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string range(int64_t lo, int64_t hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

// The bounds that keep a record's writes inside the step's tables and its segment on the map.
void check_record(const RunState& rs, const LineReader& in, const PriorListRecord& r) {
  const Place at{kFile, in.line_no()};
  const int32_t nseg = rs.seg.nseg;
  const int32_t nloci = rs.map.nloci;
  if (r.seg < 1 || r.seg > nseg) refuse_field(at, "seg", range(1, nseg), std::to_string(r.seg));
  // An earlier run numbers its haplotypes from 1; 0 stands for no haplotype.
  if (r.hap_no < 1 || r.hap_no > rs.opt.maxhap)
    refuse_field(at, "hap_#", range(1, rs.opt.maxhap), std::to_string(r.hap_no));
  // A percentage; beyond it the count would not fit its 32-bit entry.
  if (!(r.hap_freq >= 0 && r.hap_freq <= 100))
    refuse_field(at, "hap_freq", "a percentage 0..100", printable(trimmed(r.line.substr(0, 10))));
  const int32_t most = std::min(rs.seg.maxlen, nloci);
  if (r.lngth < 0 || r.lngth > most)
    refuse_field(at, "lngth", range(0, most), std::to_string(r.lngth));
  // The segment keeps this run's length from its new first locus on.
  const int32_t len = rs.seg.seglen(r.seg);
  if (r.locus < 1 || int64_t{r.locus} + len - 1 > nloci)
    refuse_field(at, "locus",
                 range(1, int64_t{nloci} - len + 1) + " (segment " + std::to_string(r.seg) +
                     " holds " + std::to_string(len) + " loci)",
                 std::to_string(r.locus));
}

// The record's allele digits into hapread(1..lngth). Every digit must stand in its column: a
// blank or a line cut short would read as allele 0.
void read_alleles(RunState& rs, const LineReader& in, const PriorListRecord& r) {
  Table1<int8_t>& hapread = rs.loc.hapread;
  for (int32_t k = 1; k <= r.lngth; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    const bool present = i < r.digits.size();
    const char c = present ? r.digits[i] : ' ';
    if (!present || c < '0' || c > '2')
      refuse_field(
          {kFile, in.line_no()}, "haplotypes",
          "an allele digit 0, 1 or 2 in column " + std::to_string(kFirstDigitColumn + k - 1),
          present ? "'" + printable(std::string_view(&c, 1)) + "'"
                  : std::string("the end of the line"));
    hapread(k) = static_cast<int8_t>(c - '0');
  }
}

}  // namespace

bool read_prior_list_record(LineReader& in, PriorListRecord& r) {
  std::string_view line;
  if (!in.next(line)) return false;
  r.hap_freq = real_field(in, line, 1, 10, 5, "hap_freq");
  r.tot_freq = real_field(in, line, 11, 10, 5, "tot_freq");
  r.hap_no = int32_field(in, line, 21, 10, "hap_#");
  r.chro = int32_field(in, line, 31, 3, "chro");
  r.step = int32_field(in, line, 34, 3, "step");
  r.seg = int32_field(in, line, 37, 7, "seg");
  r.locus = int32_field(in, line, 44, 8, "locus");
  r.lngth = int32_field(in, line, 52, 6, "lngth");
  r.line = line;
  r.digits =
      line.size() >= kFirstDigitColumn ? line.substr(kFirstDigitColumn - 1) : std::string_view{};
  return true;
}

PriorListStep read_step_prior_list(RunState& rs, const StepRole& step, LineReader& in) {
  StepTables& st = rs.st;
  PriorListStep n;
  n.locus_line.assign(static_cast<size_t>(rs.seg.nseg) + 1, 0);
  n.own_start.assign(rs.seg.segstart.data(), rs.seg.segstart.data() + rs.seg.nseg + 1);
  if (step.first) {
    std::string_view head;
    if (!in.next(head) || !in.next(head)) return n;
  }
  int32_t previous_seg = 0;  // none yet: the step's first record starts a run
  int32_t h = 0;             // the current record's number within its run
  PriorListRecord r;
  while (read_prior_list_record(in, r)) {
    if (r.step > step.number) {  // the separator naming the next step, read and dropped
      n.separator = true;
      break;
    }
    check_record(rs, in, r);
    const int32_t s = r.seg;
    if (s != previous_seg) {
      h = 0;
      n.loci += r.lngth;
      previous_seg = s;
    }
    ++h;
    if (h > rs.opt.maxhap)
      refuse_field({kFile, in.line_no()}, "seg",
                   "at most " + std::to_string(rs.opt.maxhap) + " records in a run of segment " +
                       std::to_string(s),
                   "record " + std::to_string(h) + " of the run");
    read_alleles(rs, in, r);
    std::copy_n(rs.loc.hapread.data(), r.lngth, st.haps.column(h, s));
    st.hapcount(h, s) = static_cast<int32_t>(std::round(r.hap_freq * rs.nprior_real / 100.0));
    st.hapord(r.hap_no, s) = h;
    st.nhaps(s) = std::max(st.nhaps(s), h);
    rs.seg.segstart(s) = r.locus;
    n.locus_line[static_cast<size_t>(s)] = in.line_no();
    if (n.records == 0) n.first_line = in.line_no();
    n.last_line = in.line_no();
    ++n.records;
  }
  n.end_line = in.line_no();
  return n;
}

void refuse_overlapping_segments(const RunState& rs, const PriorListStep& list) {
  const Segments& sg = rs.seg;
  std::vector<int32_t> by_start(static_cast<size_t>(sg.nseg));
  for (int32_t s = 1; s <= sg.nseg; ++s) by_start[static_cast<size_t>(s - 1)] = s;
  std::sort(by_start.begin(), by_start.end(), [&](int32_t a, int32_t b) {
    return sg.segstart(a) != sg.segstart(b) ? sg.segstart(a) < sg.segstart(b) : a < b;
  });
  auto last_locus = [&](int32_t s) { return int64_t{sg.segstart(s)} + sg.seglen(s) - 1; };
  int32_t reach = 0;  // of the segments so far, the one that reaches furthest
  for (const int32_t s : by_start) {
    if (reach != 0 && sg.segstart(s) <= last_locus(reach)) {
      // The segments tile the map until records move them, so one of the two was moved.
      const auto line = [&](int32_t x) { return list.locus_line[static_cast<size_t>(x)]; };
      const auto was_moved = [&](int32_t x) {
        return sg.segstart(x) != list.own_start[static_cast<size_t>(x)];
      };
      const int32_t moved = was_moved(s) != was_moved(reach) ? (was_moved(s) ? s : reach)
                                                             : (line(s) >= line(reach) ? s : reach);
      const int32_t other = moved == s ? reach : s;
      refuse_field({kFile, line(moved)}, "locus",
                   "a first locus that keeps segment " + std::to_string(moved) +
                       " off the loci of segment " + std::to_string(other) + " (" +
                       range(sg.segstart(other), last_locus(other)) + ")",
                   std::to_string(sg.segstart(moved)));
    }
    if (reach == 0 || last_locus(s) > last_locus(reach)) reach = s;
  }
}

}  // namespace segfill
