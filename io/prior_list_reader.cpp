#include "io/prior_list_reader.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "io/prior_refusal.hpp"
#include "io/run_error.hpp"

namespace segfill {

namespace {

constexpr const char* kFile = "hap.listpriors";
constexpr long kFirstDigitColumn = 59;

// A fixed-column Fw.d field (moves to the text layer).
std::optional<double> parse_fixed_real(std::string_view line, long col, int w, int d) {
  std::string s;
  const long from = col - 1;
  for (long c = from; c < from + w && c < static_cast<long>(line.size()); ++c)
    if (line[static_cast<size_t>(c)] != ' ') s.push_back(line[static_cast<size_t>(c)]);
  if (s.empty()) return 0.0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  std::string text;
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') text.push_back('-');
    ++i;
  }
  std::string mantissa;
  bool point = false;
  for (; i < s.size() && (digit(s[i]) || (s[i] == '.' && !point)); ++i) {
    point = point || s[i] == '.';
    mantissa.push_back(s[i]);
  }
  if (mantissa.empty() || mantissa == ".") return std::nullopt;
  // Without a decimal point the last d digits are the decimals.
  if (!point) {
    if (mantissa.size() <= static_cast<size_t>(d))
      mantissa.insert(0, static_cast<size_t>(d) + 1 - mantissa.size(), '0');
    mantissa.insert(mantissa.size() - static_cast<size_t>(d), ".");
  }
  text += mantissa;
  if (i < s.size()) {
    // An exponent: a letter E or D, or a sign directly after the digits.
    if (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')
      ++i;
    else if (s[i] != '+' && s[i] != '-')
      return std::nullopt;
    text.push_back('e');
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    const size_t digits_from = i;
    for (; i < s.size() && digit(s[i]); ++i) text.push_back(s[i]);
    if (i != s.size() || i == digits_from) return std::nullopt;
  }
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

int32_t int_field(const LineReader& in, std::string_view line, long col, int w,
                  const char* name) {
  const auto v = parse_field(line, col, w);
  if (!v || *v < INT32_MIN || *v > INT32_MAX)
    in.fail(std::string("the ") + name + " field (columns " + std::to_string(col) + "-" +
            std::to_string(col + w - 1) + ") is not a 32-bit integer");
  return static_cast<int32_t>(*v);
}

double real_field(const LineReader& in, std::string_view line, long col, int w, int d,
                  const char* name) {
  const auto v = parse_fixed_real(line, col, w, d);
  if (!v)
    in.fail(std::string("the ") + name + " field (columns " + std::to_string(col) + "-" +
            std::to_string(col + w - 1) + ") is not a number");
  return *v;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string range(int64_t lo, int64_t hi) { return std::to_string(lo) + ".." + std::to_string(hi); }

// The bounds that keep a record's writes inside the step's tables and its segment on the map.
void check_record(RunState& rs, const LineReader& in, const PriorListRecord& r) {
  const int32_t nseg = rs.seg.nseg;
  const int32_t maxlen = rs.opt.maxlen;
  const int32_t nloci = rs.map.nloci;
  if (r.seg < 1 || r.seg > nseg)
    refuse_prior(rs, kFile, in.line_no(), "seg", range(1, nseg), std::to_string(r.seg));
  if (r.hap_no < 0 || r.hap_no > rs.opt.maxhap)
    refuse_prior(rs, kFile, in.line_no(), "hap_#", range(0, rs.opt.maxhap), std::to_string(r.hap_no));
  // A percentage; beyond it the count would not fit its 32-bit entry.
  if (!(r.hap_freq >= 0 && r.hap_freq <= 100))
    refuse_prior(rs, kFile, in.line_no(), "hap_freq", "a percentage 0..100", trimmed(r.line.substr(0, 10)));
  const int32_t most = std::min(maxlen, nloci);
  if (r.lngth < 0 || r.lngth > most)
    refuse_prior(rs, kFile, in.line_no(), "lngth", range(0, most), std::to_string(r.lngth));
  const int64_t last = int64_t{r.locus} + rs.seg.seglen(r.seg) - 1;
  if (r.locus < 1 || last > nloci)
    refuse_prior(rs, kFile, in.line_no(), "locus",
                 range(1, int64_t{nloci} - rs.seg.seglen(r.seg) + 1) + " (segment " +
                     std::to_string(r.seg) + " holds " + std::to_string(rs.seg.seglen(r.seg)) +
                     " loci)",
                 std::to_string(r.locus));
}

// The record's allele digits into hapread(1..lngth).
void read_alleles(RunState& rs, const LineReader& in, const PriorListRecord& r) {
  Table1<int8_t>& hapread = rs.loc.hapread;
  for (int32_t k = 1; k <= r.lngth; ++k) {
    const size_t at = static_cast<size_t>(k - 1);
    const char c = at < r.digits.size() ? r.digits[at] : '\0';
    if (c < '0' || c > '2')
      refuse_prior(rs, kFile, in.line_no(), "haplotypes",
                   "an allele digit 0, 1 or 2 in column " +
                       std::to_string(kFirstDigitColumn + k - 1),
                   c == '\0' ? std::string("the end of the line")
                             : "'" + std::string(1, c) + "'");
    hapread(k) = static_cast<int8_t>(c - '0');
  }
}

}  // namespace

bool read_prior_list_record(LineReader& in, PriorListRecord& r) {
  std::string_view line;
  if (!in.next(line)) return false;
  r.hap_freq = real_field(in, line, 1, 10, 5, "hap_freq");
  r.tot_freq = static_cast<float>(real_field(in, line, 11, 10, 5, "tot_freq"));
  r.hap_no = int_field(in, line, 21, 10, "hap_#");
  r.chro = int_field(in, line, 31, 3, "chro");
  r.step = int_field(in, line, 34, 3, "step");
  r.seg = int_field(in, line, 37, 7, "seg");
  r.locus = int_field(in, line, 44, 8, "locus");
  r.lngth = int_field(in, line, 52, 6, "lngth");
  r.line = line;
  r.digits = line.size() >= kFirstDigitColumn ? line.substr(kFirstDigitColumn - 1)
                                              : std::string_view{};
  return true;
}

PriorListStep read_step_prior_list(RunState& rs) {
  LineReader& in = rs.files.listpriors;
  StepTables& st = rs.st;
  PriorListStep n;
  if (rs.step == 1) {
    std::string_view head;
    if (!in.next(head) || !in.next(head)) return n;
  }
  int32_t previous_seg = 0;  // no record yet: the step's first record starts a run
  int32_t h = 0;
  PriorListRecord r;
  while (read_prior_list_record(in, r)) {
    if (r.step > rs.step) break;  // the separator naming the next step, consumed
    check_record(rs, in, r);
    const int32_t s = r.seg;
    if (s != previous_seg) {
      h = 0;
      n.loci += r.lngth;
      previous_seg = s;
    }
    ++h;
    if (h > rs.opt.maxhap)
      refuse_prior(rs, kFile, in.line_no(), "seg",
                   "at most " + std::to_string(rs.opt.maxhap) + " records in a run of segment " +
                       std::to_string(s),
                   "record " + std::to_string(h) + " of the run");
    read_alleles(rs, in, r);
    int8_t* alleles = st.haps.column(h, s);
    for (int32_t k = 1; k <= r.lngth; ++k) alleles[k - 1] = rs.loc.hapread(k);
    st.hapcount(h, s) = static_cast<int32_t>(std::round(r.hap_freq * rs.nprior_real / 100.0));
    st.hapord(r.hap_no, s) = h;
    st.nhaps(s) = std::max(st.nhaps(s), h);
    rs.seg.segstart(s) = r.locus;
    ++n.records;
  }
  return n;
}

}  // namespace segfill
