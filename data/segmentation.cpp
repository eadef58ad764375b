#include "data/segmentation.hpp"

#include <cmath>

namespace segfill {
void start_schedule(RunState& rs) {
  write_free(rs.files.log, {});
  write_free(rs.files.log, {"Begin with maxlen ", rs.opt.maxlen});
  const float q = static_cast<float>(rs.opt.maxlen) / static_cast<float>(rs.opt.minlen);
  const float e = 1.0f / static_cast<float>(rs.opt.steps - 1);
  rs.ratio = std::pow(q, e);
}
void segment_genome(RunState&) {}
void prepare_next_step(RunState& rs) { release_step_tables(rs); }
}  // namespace segfill
