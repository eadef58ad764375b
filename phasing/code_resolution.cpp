#include "phasing/code_resolution.hpp"

#include <utility>

#include "phasing/inheritance.hpp"

namespace segfill {

namespace {

enum class Verdict { none = 0, first = 1, second = 2 };  // no verdict, "?1", "?2"

// What side p's code in the segment before (or after) a run says about the haplotype the side
// carries inside it. A crossover code tells the haplotype after the switch, so it reads the
// other way round after the run.
Verdict verdict_of(Code2 c, bool after_run) {
  if (c == code(" 1") || c == code("-1")) return Verdict::first;
  if (c == code(" 2") || c == code("-2")) return Verdict::second;
  if (c == code("X1")) return after_run ? Verdict::second : Verdict::first;
  if (c == code("X2")) return after_run ? Verdict::first : Verdict::second;
  return Verdict::none;
}

// Slot l of parent q in segment s; an unknown parent has no haplotypes.
int32_t parent_slot(const RunState& rs, int32_t q, int l, long s) {
  return q >= 1 ? rs.st.pnthap(l, q, s) : 0;
}

void resolve_run(RunState& rs, int32_t a, long first, long last, long r1, long r2) {
  StepTables& st = rs.st;
  Verdict nb[3] = {};
  for (int p = 1; p <= 2; ++p) {
    if (r1 > first) nb[p] = verdict_of(st.hapinh(p, a, r1 - 1), false);
    if (r2 < last) {
      const Verdict v = verdict_of(st.hapinh(p, a, r2 + 1), true);
      if (v != Verdict::none) nb[p] = (nb[p] == Verdict::none || nb[p] == v) ? v : Verdict::none;
    }
  }
  int p = 0;
  if (nb[1] != Verdict::none)
    p = 1;
  else if (nb[2] != Verdict::none)
    p = 2;
  for (long s = r1; s <= r2; ++s) {
    if (p != 0) {
      const int32_t want = parent_slot(rs, rs.an.parents(p, a), static_cast<int>(nb[p]), s);
      if (st.pnthap(3 - p, a, s) == want) std::swap(st.pnthap(1, a, s), st.pnthap(2, a, s));
    }
    for (int side = 1; side <= 2; ++side)
      st.hapinh(side, a, s) =
          st.pnthap(side, a, s) == parent_slot(rs, rs.an.parents(side, a), 1, s) ? code("?1")
                                                                                  : code("?2");
  }
}

}  // namespace

void resolve_open_codes(RunState& rs, int32_t a) {
  const SnpMap& m = rs.map;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const long first = m.chrseg1(c);
    const long last = m.chrsegn(c);
    long r1 = first;
    while (r1 <= last && rs.st.hapinh(1, a, r1) != code("??")) ++r1;
    if (r1 > last) continue;
    long r2 = r1;
    while (r2 < last && rs.st.hapinh(1, a, r2 + 1) == code("??")) ++r2;
    resolve_run(rs, a, first, last, r1, r2);
  }
}

void trace_animal(RunState& rs, int32_t a, bool record_crossovers) {
  inheritseg(rs, a, record_crossovers);
  resolve_open_codes(rs, a);
  for (int k = 1; k <= 2; ++k) {
    const int32_t q = rs.an.parents(k, a);
    if (q >= 1) rs.an.progstart(q) += 1;
  }
}

}  // namespace segfill
