#pragma once
// The pedigree pass over one animal: its inheritance codes against its parents, the resolution of
// the codes that a segment alone leaves open, and its parents' progeny slots moved on.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// Where side 1 of a chromosome's segments reads "??", the first unbroken run of them is resolved
// from the codes of the segments just before and after it: the pair is put in the order that
// the neighbours show and both sides get "?1" or "?2" against their pedigree parent.
void resolve_open_codes(RunState& rs, int32_t a);

// The whole pass for animal a: inheritseg (crossovers left in the thread scratch when
// record_crossovers is set), resolve_open_codes, then its sire's and dam's progeny slots moved on
// to the next child.
void trace_animal(RunState& rs, int32_t a, bool record_crossovers);

}  // namespace segfill
