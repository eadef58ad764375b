#include "phasing/pedigree_passes.hpp"

namespace segfill {
// Not built yet: the pedigree passes.
void progeny_bookkeeping(RunState&) {}
void trace_inheritance(RunState&) {}
void phase_ungenotyped_parents(RunState&) {}
}  // namespace segfill
