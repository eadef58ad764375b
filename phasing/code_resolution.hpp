#pragma once
// The pedigree pass over one animal: its inheritance codes against its parents, the resolution of
// the codes that a segment alone leaves open, and its parents' progeny slots moved on.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// What a chromosome's first run of open codes of one animal resolves to: the segments r1..r2
// (none when r1 > r2), and the side whose neighbours tell the order (0: none does) with the slot
// of that side's parent they point at.
struct OpenRun {
  long r1 = 0, r2 = -1;
  int side = 0;
  int slot = 0;
};

// The run of chromosome c of animal a, from the codes its segments hold after
// inherit_every_segment. ready(s) is called before the codes of segment s are read, in ascending
// order.
template <class Ready>
OpenRun find_open_run(const RunState& rs, int32_t a, int32_t c, Ready&& ready);
inline OpenRun find_open_run(const RunState& rs, int32_t a, int32_t c) {
  return find_open_run(rs, a, c, [](long) {});
}

// The run's outcome in segment s (r1 <= s <= r2): the pair put in the order the neighbours show
// and both sides coded "?1" or "?2" against their pedigree parent. It reads only segment s.
void resolve_open_segment(RunState& rs, int32_t a, const OpenRun& run, long s);

// Where side 1 of a chromosome's segments reads "??", the first unbroken run of them is resolved
// from the codes of the segments just before and after it: the pair is put in the order that
// the neighbours show and both sides get "?1" or "?2" against their pedigree parent.
void resolve_open_codes(RunState& rs, int32_t a);

// The whole pass for animal a: inherit_every_segment (crossovers left in the thread scratch when
// record_crossovers is set), resolve_open_codes, then its sire's and dam's progeny slots moved on
// to the next child.
void trace_animal(RunState& rs, int32_t a, bool record_crossovers);

// ---------------------------------------------------------------------------------------------

namespace detail {
// What side p's code before (after_run false) or after a run says about the haplotype the side
// carries inside it: 0 nothing, 1 its parent's first slot ("?1"), 2 its second ("?2").
int open_run_verdict(Code2 c, bool after_run);
}  // namespace detail

template <class Ready>
OpenRun find_open_run(const RunState& rs, int32_t a, int32_t c, Ready&& ready) {
  const long first = rs.map.chrseg1(c);
  const long last = rs.map.chrsegn(c);
  const Code2 open = code("??");
  OpenRun run;
  long r1 = first;
  for (; r1 <= last; ++r1) {
    ready(r1);
    if (rs.st.hapinh(1, a, r1) == open) break;
  }
  if (r1 > last) return run;
  long r2 = r1;
  for (; r2 < last; ++r2) {
    ready(r2 + 1);
    if (rs.st.hapinh(1, a, r2 + 1) != open) break;
  }
  int nb[3] = {};
  for (int p = 1; p <= 2; ++p) {
    if (r1 > first) nb[p] = detail::open_run_verdict(rs.st.hapinh(p, a, r1 - 1), false);
    if (r2 < last) {
      const int v = detail::open_run_verdict(rs.st.hapinh(p, a, r2 + 1), true);
      if (v != 0) nb[p] = (nb[p] == 0 || nb[p] == v) ? v : 0;
    }
  }
  run.r1 = r1;
  run.r2 = r2;
  if (nb[1] != 0)
    run.side = 1;
  else if (nb[2] != 0)
    run.side = 2;
  run.slot = run.side != 0 ? nb[run.side] : 0;
  return run;
}

}  // namespace segfill
