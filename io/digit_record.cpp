#include "io/digit_record.hpp"

#include <algorithm>

namespace segfill {

namespace {
void append_digits(std::string& line, const int8_t* codes, long n) {
  const size_t at = line.size();
  line.resize(at + static_cast<size_t>(n));
  char* out = line.data() + at;
  for (long i = 0; i < n; ++i) out[i] = static_cast<char>('0' + codes[i]);
}
}  // namespace

void write_digit_record(OutFile& out, std::string& line, int32_t f1, int32_t f2, int32_t f3,
                        const int8_t* codes, long count, long per_line) {
  line.clear();
  append_iw(line, 10, f1);
  append_iw(line, 10, f2);
  append_iw(line, 10, f3);
  long k = 0;
  for (;;) {
    const long n = std::min(count - k, per_line);
    if (n > 0) {
      line.push_back(' ');
      append_digits(line, codes + k, n);
      k += n;
    }
    out.write_line(line);
    if (k >= count) return;
    // The layout starts again: the next three values in the I10 fields.
    line.clear();
    for (int f = 0; f < 3 && k < count; ++f, ++k) append_iw(line, 10, codes[k]);
    if (k >= count) {
      out.write_line(line);
      return;
    }
  }
}

}  // namespace segfill
