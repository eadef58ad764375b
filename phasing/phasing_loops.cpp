#include "phasing/phasing_loops.hpp"

namespace segfill {
void phaseped(RunState&) {}
void phaselib(RunState&) {}
void phase_ungenotyped_from_previous_step(RunState&) {}
}  // namespace segfill
