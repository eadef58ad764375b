#include "io/hap_inherit_records.hpp"

namespace segfill {

namespace {
constexpr int32_t kCodesAhead = 16;
}  // namespace

void write_hap_inherit_records(const RunState& rs, OutFile& out, int32_t a, std::string& line,
                               long codes_per_line) {
  const SnpMap& m = rs.map;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const int32_t first = m.chrseg1(c), last = m.chrsegn(c);
    for (int32_t p = 1; p <= 2; ++p) {
      line.clear();
      append_iw(line, 10, rs.an.animid(a));
      append_iw(line, 4, c);
      append_iw(line, 2, p);
      long on_line = 0;
      for (int32_t s = first; s <= last; ++s) {
        if (on_line == codes_per_line) {
          out.write_line(line);
          line.clear();
          on_line = 0;
        }
        // The 2X before the codes is written only when a code follows it.
        if (on_line == 0 && s == first) line.append(2, ' ');
        // An animal's codes lie one segment's stride apart: fetched some segments ahead.
        if (s + kCodesAhead <= last) __builtin_prefetch(&rs.st.hapinh(p, a, s + kCodesAhead));
        const Code2& code = rs.st.hapinh(p, a, s);
        line.append(code.data(), code.size());
        ++on_line;
      }
      out.write_line(line);
    }
  }
}

}  // namespace segfill
