/*
 * Formats three integers and a run of one-digit codes into text lines, converting digits in blocks
 * of 16 and wrapping long records onto further lines.
 */
#include "io/digit_record.hpp"

#include <emmintrin.h>

#include <algorithm>

namespace segfill {

namespace {
void append_digits(std::string& line, const int8_t* codes, long n) {
  const size_t at = line.size();
  line.resize(at + static_cast<size_t>(n));
  char* out = line.data() + at;
  const __m128i zero_char = _mm_set1_epi8('0');
  long i = 0;
  // Unaligned loads and stores let codes and text start at any address; the scalar loop below
  // finishes the last 0 to 15 digits.
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i)), zero_char));
  for (; i < n; ++i) out[i] = static_cast<char>('0' + codes[i]);
}
}  // namespace

void write_digit_record(OutFile& out, std::string& line, int32_t f1, int32_t f2, int32_t f3,
                        const int8_t* codes, long count, long per_line) {
  line.clear();
  append_iw(line, 10, f1);
  append_iw(line, 10, f2);
  append_iw(line, 10, f3);
  long k = 0;
  // With 10 codes and 4 per line, the first line takes 4 digits, and the second takes 3 in the
  // wide fields and 3 as digits. A count of 0 still writes the three integers, without the blank.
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
