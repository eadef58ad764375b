#pragma once
// The summaries after the last step, and the run's closing line.
#include "data/run_state.hpp"
#include "io/files.hpp"

namespace segfill {
void write_end_of_run_summaries(RunState& rs, Files& files);
// "Program segfill completed normally", written only once every output is in place.
void write_closing_line(OutFile& log);
}  // namespace segfill
