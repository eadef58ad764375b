#include "io/warm_start.hpp"

namespace segfill {
// Not built yet: the warm start.
void count_prior_animals(RunState&) {}
void read_step_priors(RunState&) {}
}  // namespace segfill
