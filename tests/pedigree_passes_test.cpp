// The log lines of the progeny bookkeeping: in step 1's first iteration only, I9 fields.
#include "app/pedigree_passes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pedigree_fixture.hpp"
#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

class Bookkeeping : public PedigreeFixture {
 protected:
  std::vector<std::string> run(int32_t step, int32_t iter) {
    // A new file per call: an opened file keeps its old lines until one is written.
    const std::string name = "run" + std::to_string(++runs) + ".log";
    log.open(dir.file(name));
    rs.step = step;
    rs.iter = iter;
    progeny_bookkeeping(rs, log, iteration_role(rs));
    log.flush();
    return lines_of(dir.get(partial_name(name)));
  }
  RunDir dir;
  OutFile log;
  int runs = 0;
};

TEST_F(Bookkeeping, NoParentLinksGiveTheMaximumProgenyLineWithZeros) {
  build(3, {2});
  EXPECT_EQ(run(1, 1),
            (std::vector<std::string>{"        0 maximum progeny for parent id =         0", " "}));
}

TEST_F(Bookkeeping, BothLinesInStepOnesFirstIterationOnly) {
  build(4, {2});
  set_parents(3, 1, 2);
  set_parents(4, 1, 2);
  for (int32_t a = 1; a <= 4; ++a) rs.an.genorec(a) = a;
  rs.an.animid(1) = 1234567890;  // does not fit I9: one blank, then its digits
  EXPECT_EQ(run(1, 1), (std::vector<std::string>{
                           "        2 maximum genotyped progeny for parent id =  1234567890",
                           "        2 maximum progeny for parent id =       102", " "}));
  rs.an.progstart.fill(0);
  EXPECT_TRUE(run(1, 2).empty());
  EXPECT_EQ(rs.an.progstart(1), 1);  // the block starts come in every iteration
  EXPECT_EQ(rs.an.progstart(2), 3);
  EXPECT_EQ(rs.an.ngprog(1), 2);  // counted once
}

}  // namespace
}  // namespace segfill::testing
