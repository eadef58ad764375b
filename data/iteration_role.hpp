#pragma once
// What the current step and iteration are in the run. The driver computes them once from its
// loop counters and hands them to the phases, so a phase's signature shows what decides its work.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// The step's place in the run.
struct StepRole {
  int32_t number = 1;       // the step, 1 upward (printed in the log and the listings)
  bool first = true;        // step 1
  bool last = true;         // the run's last step
  bool warm_start = false;  // every step starts from an earlier run's lists (hap.listpriors)
};

// The iteration's place in its step and in the run.
struct IterationRole {
  StepRole step;
  int32_t number = 1;        // the iteration, within its step
  bool first = true;         // the step's first iteration: iters with a warm start, else 1
  bool second = false;       // iteration 2 (never the first: that is 1 or at least 3)
  bool last_of_run = false;  // the last iteration of the last step
};

inline StepRole step_role(const RunState& rs) {
  return {.number = rs.step,
          .first = rs.step == 1,
          .last = rs.step == rs.steps,
          .warm_start = rs.haveprior};
}

inline IterationRole iteration_role(const RunState& rs) {
  const StepRole step = step_role(rs);
  return {.step = step,
          .number = rs.iter,
          .first = rs.iter == rs.iter1,
          .second = rs.iter == 2,
          .last_of_run = rs.iter == rs.iters && step.last};
}

}  // namespace segfill
