#pragma once
// The summaries after the last step, ending with "Program segfill completed normally".
#include "data/run_state.hpp"

namespace segfill {
void write_end_of_run_summaries(RunState& rs);
}  // namespace segfill
