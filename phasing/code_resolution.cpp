#include "phasing/code_resolution.hpp"

#include <utility>

#include "phasing/inheritance.hpp"

namespace segfill {

namespace detail {

// A crossover code tells the haplotype after the switch, so it reads the other way round after
// the run.
int open_run_verdict(Code2 c, bool after_run) {
  if (c == code(" 1") || c == code("-1")) return 1;
  if (c == code(" 2") || c == code("-2")) return 2;
  if (c == code("X1")) return after_run ? 2 : 1;
  if (c == code("X2")) return after_run ? 1 : 2;
  return 0;
}

}  // namespace detail

namespace {

// Slot l of parent q in segment s; an unknown parent has no haplotypes.
int32_t parent_slot(const RunState& rs, int32_t q, int l, long s) {
  return q >= 1 ? rs.st.pnthap(l, q, s) : 0;
}

}  // namespace

void resolve_open_segment(RunState& rs, int32_t a, const OpenRun& run, long s) {
  StepTables& st = rs.st;
  const int p = run.side;
  if (p != 0) {
    const int32_t want = parent_slot(rs, rs.an.parents(p, a), run.slot, s);
    if (st.pnthap(3 - p, a, s) == want) std::swap(st.pnthap(1, a, s), st.pnthap(2, a, s));
  }
  for (int side = 1; side <= 2; ++side)
    st.hapinh(side, a, s) = st.pnthap(side, a, s) == parent_slot(rs, rs.an.parents(side, a), 1, s)
                                ? code("?1")
                                : code("?2");
}

void resolve_open_codes(RunState& rs, int32_t a) {
  const SnpMap& m = rs.map;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const OpenRun run = find_open_run(rs, a, c);
    for (long s = run.r1; s <= run.r2; ++s) resolve_open_segment(rs, a, run, s);
  }
}

void trace_animal(RunState& rs, int32_t a, bool record_crossovers) {
  inherit_every_segment(rs, a, record_crossovers);
  resolve_open_codes(rs, a);
  for (int k = 1; k <= 2; ++k) {
    const int32_t q = rs.an.parents(k, a);
    if (q >= 1) rs.an.progstart(q) += 1;
  }
}

}  // namespace segfill
