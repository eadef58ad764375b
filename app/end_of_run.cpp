#include "app/end_of_run.hpp"

namespace segfill {
void write_end_of_run_summaries(RunState& rs) {
  // The code statistics, segment tables and allele.frequency are not built yet.
  write_free(rs.files.log, {"Program segfill completed normally"});
}
}  // namespace segfill
