// The role the driver hands the phases, from its loop counters: a cold start begins every step at
// iteration 1, a warm start at the last iteration, which is then also the step's first.
#include "data/iteration_role.hpp"

#include <gtest/gtest.h>

namespace segfill::testing {
namespace {

TEST(IterationRole, FollowsTheLoopCountersOfColdAndWarmStarts) {
  struct Case {
    const char* name;
    int32_t step, steps, iter, iters;
    bool warm;
    bool first_step, last_step, first, second, last_of_run;
  };
  const Case cases[] = {
      {"cold, step 1, iteration 1", 1, 2, 1, 3, false, true, false, true, false, false},
      {"cold, iteration 2", 1, 2, 2, 3, false, true, false, false, true, false},
      {"cold, last iteration of a step that is not the last", 1, 2, 3, 3, false, true, false, false,
       false, false},
      {"cold, last iteration of the last step", 2, 2, 3, 3, false, false, true, false, false, true},
      {"one step: the first is the last", 1, 1, 3, 3, false, true, true, false, false, true},
      {"warm: the one iteration is the first and the last", 2, 2, 4, 4, true, false, true, true,
       false, true},
      {"warm, earlier step", 1, 3, 4, 4, true, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    RunState rs;
    rs.step = c.step;
    rs.steps = c.steps;
    rs.iter = c.iter;
    rs.iters = c.iters;
    rs.haveprior = c.warm;
    rs.iter1 = c.warm ? c.iters : 1;
    const IterationRole r = iteration_role(rs);
    EXPECT_EQ(r.step.number, c.step) << c.name;
    EXPECT_EQ(r.number, c.iter) << c.name;
    EXPECT_EQ(r.step.first, c.first_step) << c.name;
    EXPECT_EQ(r.step.last, c.last_step) << c.name;
    EXPECT_EQ(r.step.warm_start, c.warm) << c.name;
    EXPECT_EQ(r.first, c.first) << c.name;
    EXPECT_EQ(r.second, c.second) << c.name;
    EXPECT_EQ(r.last_of_run, c.last_of_run) << c.name;
  }
}

}  // namespace
}  // namespace segfill::testing
