#include "io/input_stats.hpp"

namespace segfill {
void write_input_statistics(RunState&) {}
void write_iteration2_lines(RunState&) {}
}  // namespace segfill
