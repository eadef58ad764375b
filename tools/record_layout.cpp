/*
 * Writes the 31 columns that open a record, and reads a whole text line back into three integers
 * and a view of its digits. Parsing trims the end of the line, reads the three fields, then checks
 * the digits against the count in the third. A problem is returned as text without file or line
 * number, which the caller has to add.
 */
#include "record_layout.hpp"

#include <cstdio>

namespace segfill_tools {

namespace {

void put_field(std::string& s, std::int64_t v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(v));
  // snprintf pads to 10 columns but does not cut, so a larger n means that v does not fit:
  // 9999999999 is written out, 10000000000 becomes ten asterisks.
  if (n > 10) {
    s.append(10, '*');
  } else {
    s.append(buf, static_cast<std::size_t>(n));
  }
}

// A field is blanks, then an optional minus sign and at least one digit reaching its last column.
bool parse_field(std::string_view f, std::int32_t& v) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool negative = false;
  if (i < f.size() && f[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == f.size()) return false;
  std::int64_t x = 0;
  for (; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    x = x * 10 + (f[i] - '0');
  }
  if (negative) x = -x;
  // The sum is kept in 64 bits because 10 digits can reach 9999999999, beyond the 32-bit range. v
  // is set only on success.
  if (x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<std::int32_t>(x);
  return true;
}

}  // namespace

std::string record_head(std::int64_t first, std::int64_t second, std::int64_t third) {
  std::string s;
  s.reserve(kRecordHead);
  put_field(s, first);
  put_field(s, second);
  put_field(s, third);
  s.push_back(' ');
  return s;
}

std::string parse_record(std::string_view line, Record& out, int digits_per_value) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.size() < kRecordHead - 1) return "line shorter than its three 10-column fields";
  const char* names[] = {"first", "second", "third"};
  std::int32_t* dest[] = {&out.first, &out.second, &out.third};
  for (int k = 0; k < 3; ++k) {
    if (!parse_field(line.substr(static_cast<std::size_t>(k) * 10, 10), *dest[k])) {
      return std::string("the ") + names[k] + " 10-column field is not a right-aligned integer";
    }
  }
  if (out.third < 0) return "negative digit count";
  const std::size_t n =
      static_cast<std::size_t>(out.third) * static_cast<std::size_t>(digits_per_value);
  // Trimming also removes the blank column of a record without digits, so such a line is only 30
  // columns long.
  if (n == 0 && line.size() == kRecordHead - 1) {
    out.digits = {};
    return {};
  }
  if (line[kRecordHead - 1] != ' ') return "column 31 is not blank";
  out.digits = line.substr(kRecordHead);
  if (out.digits.size() != n) {
    return "holds " + std::to_string(out.digits.size()) +
           " digits where its third field calls for " + std::to_string(n);
  }
  for (char c : out.digits) {
    if (c < '0' || c > '9') return "a character other than a digit among the digits";
  }
  return {};
}

}  // namespace segfill_tools
