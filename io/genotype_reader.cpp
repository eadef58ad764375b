/*
 * Turns fixed-column genotype lines into codes in locus order, and holds later passes to the
 * records that start-up read. count_genotype_records comes first: it stores the ID of each record
 * in an.genid, which the check_unchanged functions compare against. A parsed record only views its
 * digits in the caller's line, so that line must outlive it. place_record checks the record
 * against the chip tables before place_genotypes uses them as indexes. The codes land in buffers
 * of rs.loc, so placing the next record overwrites them.
 */
#include "io/genotype_reader.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "core/byte_lanes.hpp"
#include "core/run_error.hpp"

namespace segfill {

namespace {

constexpr int kFieldWidth = 10;
// Genotype codes must leave this bit clear: digit_codes ORs the looked-up values together and
// tests the bit once at the end.
constexpr uint8_t kNotDigit = 0x80;

// Genotype code of each character of a digit run: 0, 1, 2 as they are, 3..9 missing, anything
// else flagged.
constexpr std::array<uint8_t, 256> make_digit_codes() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNotDigit;
  for (int d = 0; d <= 9; ++d)
    t[static_cast<size_t>('0' + d)] = static_cast<uint8_t>(d <= 2 ? d : kMissing);
  return t;
}
constexpr std::array<uint8_t, 256> kDigitCodes = make_digit_codes();

// Genotype codes of the n characters at d into out; returns how many are observed (0, 1, 2) and
// clears all_digits when a character is not a digit. Sixteen characters at a time (SSE2, part of
// every x86-64 processor).
int32_t digit_codes(const uint8_t* d, long n, int8_t* out, bool& all_digits) {
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i two = _mm_set1_epi8(2);
  const __m128i missing = _mm_set1_epi8(kMissing);
  __m128i digits_ok = _mm_set1_epi8(-1);
  int64_t observed = 0;
  long k = 0;
  while (k + 16 <= n) {
    // Lane counts of observed codes.
    __m128i lanes = _mm_setzero_si128();
    // The lane counts are added to the 64-bit total after at most kLaneLimit blocks, before the
    // narrow counters can wrap.
    for (int blocks = 0; blocks < sse::kLaneLimit && k + 16 <= n; ++blocks, k += 16) {
      const __m128i v = _mm_sub_epi8(sse::load(d + k), zero_char);
      // The unsigned maximum with 9 equals 9 just when the value is at most 9. Characters below
      // '0' wrap to large values, so a blank becomes 240 and fails, as does ':' at 10. The same
      // test against 2 finds observed codes: '7' is a digit but not observed.
      const __m128i is_digit = _mm_cmpeq_epi8(_mm_max_epu8(v, nine), nine);
      const __m128i is_observed = _mm_cmpeq_epi8(_mm_max_epu8(v, two), two);
      sse::store(out + k, sse::select(is_observed, v, missing));
      digits_ok = _mm_and_si128(digits_ok, is_digit);
      lanes = sse::count_lanes(lanes, is_observed);
    }
    observed += sse::sum_lanes(lanes);
  }
  uint8_t flags = 0;
  // Takes the fewer than 16 characters left over; of 40, two blocks take 32 and this loop 8. A bad
  // character is stored here as its flag, but as missing in the blocks above, so the output is
  // unusable once all_digits is cleared.
  for (; k < n; ++k) {
    const uint8_t v = kDigitCodes[d[k]];
    out[k] = static_cast<int8_t>(v);
    flags |= v;
    observed += v < 3;
  }
  // The flag is cleared on a bad character but not set otherwise, so the caller must start it as
  // true.
  if (_mm_movemask_epi8(digits_ok) != 0xFFFF || (flags & kNotDigit)) all_digits = false;
  return static_cast<int32_t>(observed);
}

int32_t field(const LineReader& in, std::string_view line, long col, const char* name) {
  return int32_field(in, line, col, kFieldWidth, name);
}

[[noreturn]] void refuse_record(const LineReader& in, const GenotypeRecord& rec,
                                const std::string& what) {
  refuse({"genotypes.txt", in.line_no(), "animal " + std::to_string(rec.id)}, what);
}

}  // namespace

void check_digit_characters(const LineReader& in, const GenotypeRecord& rec, long nloci) {
  // A skipped record's marker count has not been compared with its chip, so the scan is also
  // bounded by the locus count and the line's end. Blanks pass here, although place_record refuses
  // them.
  const long n =
      std::min<long>({static_cast<long>(rec.len), nloci, static_cast<long>(rec.digits.size())});
  for (long k = 0; k < n; ++k) {
    const char c = rec.digits[static_cast<size_t>(k)];
    if (c != ' ' && kDigitCodes[static_cast<uint8_t>(c)] == kNotDigit)
      in.fail("'" + printable(std::string_view(&c, 1)) + "' in column " +
              std::to_string(kFirstDigitColumn + k) + " is not a digit");
  }
}

GenotypeRecord parse_genotype_fields(const LineReader& in, std::string_view line) {
  GenotypeRecord rec;
  rec.id = field(in, line, 1, "animal ID");
  rec.chip = field(in, line, 1 + kFieldWidth, "chip");
  rec.len = field(in, line, 1 + 2 * kFieldWidth, "marker count");
  // Column 32 is offset 31; a shorter line leaves digits empty.
  if (static_cast<long>(line.size()) >= kFirstDigitColumn)
    rec.digits = line.substr(static_cast<size_t>(kFirstDigitColumn - 1));
  return rec;
}

Placement place_genotypes(const GenotypeRecord& rec, const int32_t* chipcol, int8_t* scratch,
                          int8_t* outgeno, long nloci) {
  const long n = rec.len;
  const auto* d = reinterpret_cast<const uint8_t*>(rec.digits.data());
  Placement p;
  // Without markers there is no first or last chip entry to read, so every locus is missing and
  // none is observed.
  if (n <= 0) {
    std::memset(outgeno, kMissing, static_cast<size_t>(nloci));
    return p;
  }
  // A chip's loci rise strictly with its marker numbers, so first and last locus tell whether
  // its markers are one block of consecutive loci; such a record needs no scatter.
  const long first = chipcol[0] - 1;
  // Four markers on loci 5 to 8 give first = 4 and 8 - 1 - 4 = 3 = n - 1, a block. Loci 5, 6, 8, 9
  // give 4, so they are scattered.
  const bool block = chipcol[n - 1] - 1 - first == n - 1;
  bool all_digits = true;
  if (block) {
    std::memset(outgeno, kMissing, static_cast<size_t>(first));
    std::memset(outgeno + first + n, kMissing, static_cast<size_t>(nloci - first - n));
    p.observed = digit_codes(d, n, outgeno + first, all_digits);
  } else {
    std::memset(outgeno, kMissing, static_cast<size_t>(nloci));
    p.observed = digit_codes(d, n, scratch, all_digits);
    for (long k = 0; k < n; ++k) outgeno[chipcol[k] - 1] = scratch[k];
  }
  // The fast conversion tells only that some character is bad; this second scan finds the first
  // one for the message.
  if (!all_digits) {
    for (long k = 0; k < n && p.bad_at < 0; ++k)
      if (kDigitCodes[d[k]] == kNotDigit) p.bad_at = k;
  }
  return p;
}

int32_t place_record(RunState& rs, const LineReader& in, const GenotypeRecord& rec) {
  const SnpMap& m = rs.map;
  if (m.nchip == 0)
    refuse_record(in, rec,
                  "chip " + std::to_string(rec.chip) + ", but chromosome.data defines no chips");
  // Must precede the length check, which indexes chiplen by chip.
  if (rec.chip < 1 || rec.chip > m.nchip)
    refuse_record(in, rec,
                  "chip " + std::to_string(rec.chip) + " is outside 1.." + std::to_string(m.nchip));
  // Equality also keeps the later reads of the chip's column within its filled entries.
  if (rec.len != m.chiplen(rec.chip))
    stop_data_error_at(
        {"genotypes.txt", in.line_no(), "animal " + std::to_string(rec.id)},
        "chip " + std::to_string(rec.chip) + " has " + std::to_string(m.chiplen(rec.chip)) +
            " markers in chromosome.data, the record " + std::to_string(rec.len),
        {{"Chip lengths differ in genotypes.txt vs chromosome.data: ", m.chiplen(rec.chip), rec.len,
          "  for chip ", rec.chip}});
  // Columns past the end of the line would read as observed genotype 0.
  if (static_cast<long>(rec.digits.size()) < rec.len)
    refuse_record(in, rec,
                  "the line ends after " + std::to_string(rec.digits.size()) + " of its " +
                      std::to_string(rec.len) + " marker digits");
  const Placement p = place_genotypes(rec, m.chipmap.column(rec.chip), rs.loc.recgeno.data(),
                                      rs.loc.outgeno.data(), m.nloci);
  if (p.bad_at >= 0) {
    const char c = rec.digits[static_cast<size_t>(p.bad_at)];
    const std::string where = "column " + std::to_string(kFirstDigitColumn + p.bad_at) +
                              " (marker " + std::to_string(p.bad_at + 1) + ")";
    // A blank digit field would read as observed genotype 0.
    if (c == ' ') refuse_record(in, rec, "blank in place of the digit in " + where);
    in.fail("'" + printable(std::string_view(&c, 1)) + "' in " + where + " is not a digit");
  }
  return p.observed;
}

void count_genotype_records(RunState& rs, LineReader& in, OutFile& log) {
  Animals& an = rs.an;
  an.ngen = 0;
  an.genid.clear();
  int32_t previous = INT32_MIN;
  std::string_view line;
  while (in.next(line)) {
    const GenotypeRecord rec = parse_genotype_fields(in, line);
    // The final rematch reads genotypes.txt in one ascending walk over the IDs, so a record out
    // of order would silently lose its genotypes there.
    if (rec.id < previous)
      refuse(
          {"genotypes.txt", in.line_no()},
          "animal ID " + std::to_string(rec.id) + " follows animal ID " + std::to_string(previous),
          "genotypes.txt must be sorted by ascending animal ID");
    // The count test is needed because a first record with ID INT32_MIN would equal the starting
    // value of previous.
    if (an.ngen > 0 && rec.id == previous)
      rs.warnings.note(WarningKind::two_records, "genotypes.txt", in.line_no(),
                       "animal " + std::to_string(rec.id) + " again");
    // The digits past the marker count are not read; usually the chip or the count is wrong.
    if (rec.len >= 0 && rec.digits.size() > static_cast<size_t>(rec.len)) {
      const std::string_view rest = rec.digits.substr(static_cast<size_t>(rec.len));
      // Trailing text without digits raises no warning. For two blanks, "12" and a blank, the last
      // digit is at offset 3 and 4 columns are reported.
      if (rest.find_first_of("0123456789") != std::string_view::npos)
        rs.warnings.note(WarningKind::extra_digits, "genotypes.txt", in.line_no(),
                         "animal " + std::to_string(rec.id) + ", " + std::to_string(rec.len) +
                             " markers, then " +
                             std::to_string(rest.find_last_of("0123456789") + 1) +
                             " more columns up to its last digit");
    }
    previous = rec.id;
    // Repeated IDs are stored again, so genid holds one entry per record, not per animal, and its
    // size equals ngen.
    an.genid.push_back(rec.id);
    ++an.ngen;
  }
  if (an.ngen == 0) rs.warnings.note_file(WarningKind::empty_genotypes);
  write_free(log, {an.ngen, " animals in genotypes.txt (ngen)"});
  in.rewind();
}

namespace {
constexpr const char* kChanged = "genotypes.txt changed during the run";

[[noreturn]] void refuse_changed(const LineReader& in, const std::string& what) {
  const std::string line = in.line_no() > 0 ? ", line " + std::to_string(in.line_no()) : "";
  // kChanged stands alone on the first log line because is_changed_file_stop recognizes the stop
  // by that whole line; details go on the second.
  stop_data_error({{kChanged}, {"genotypes.txt" + line + ": " + what}});
}
}  // namespace

bool is_changed_file_stop(const RunError& e) {
  // The comparison expects the logged line to begin with one blank before the message.
  return !e.log_lines.empty() && e.log_lines[0] == std::string(" ") + kChanged;
}

void check_unchanged_record(const RunState& rs, const LineReader& in, long k, int32_t id) {
  const std::vector<int32_t>& genid = rs.an.genid;
  // Checked before genid is indexed, since a file that has grown yields more records than start-up
  // stored.
  if (k >= static_cast<long>(genid.size()))
    refuse_changed(in,
                   "a record beyond the " + std::to_string(genid.size()) + " that start-up read");
  const int32_t expected = genid[static_cast<size_t>(k)];
  if (id != expected)
    refuse_changed(in, "animal ID " + std::to_string(id) + ", where start-up read animal ID " +
                           std::to_string(expected));
}

void check_unchanged_file(const LineReader& in) {
  if (in.changed_since_open())
    refuse_changed(in, "its size or time of change is no longer that of start-up");
}

void check_unchanged_end(const RunState& rs, const LineReader& in, long k) {
  const size_t n = rs.an.genid.size();
  // k is the number of records read, one more than the last index checked.
  if (static_cast<size_t>(k) != n)
    refuse_changed(in, "the file ends after " + std::to_string(k) + " of its " + std::to_string(n) +
                           " records");
}

}  // namespace segfill
