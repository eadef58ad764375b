// The input statistics of a step's first iteration, afreq, and the iteration-2 lines.
#include "io/input_stats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phasing/allele_frequency.hpp"
#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// Gives a run its loci without reading a map. The tables are indexed from 1 to nloci, and the
// tests fill in counts for a few loci at most, so they rely on a freshly sized table holding
// zeros.
void set_loci(RunState& rs, int32_t nloci) {
  rs.map.nloci = nloci;
  for (Table1<int32_t>* t : {&rs.loc.freqn, &rs.loc.freqsum}) t->size({1, nloci});
  rs.loc.afreq.size({1, nloci});
}

TEST(InputStatistics, CodeLinesAndAlleleFrequencies) {
  InputRun run;
  RunState& rs = run.rs;
  set_loci(rs, 1000);
  // The step is set before step_role(rs) is taken below, and its number appears in the heading of
  // the code lines.
  rs.step = 2;
  rs.nread = 10;
  rs.nhdused = 10;  // every record of class 1: no density lines
  // The four counts add up to 10000, so each percentage can be read off directly: 1999 gives
  // 19.99000%. Codes 3 and 4 stay at zero and get no line.
  rs.codefreq[0] = 3000;
  rs.codefreq[1] = 4000;
  rs.codefreq[2] = 1999;
  rs.codefreq[5] = 1001;
  // A frequency is the allele sum over twice the number of genotypes: locus 1 gives 3 / (2 * 4) =
  // 0.375, locus 3 gives 1 / (2 * 3) = 0.1667 and locus 11 gives 4 / (2 * 2) = 1. A locus with no
  // genotypes gets 0.5.
  rs.loc.freqn(1) = 4;
  rs.loc.freqsum(1) = 3;
  rs.loc.freqn(3) = 3;
  rs.loc.freqsum(3) = 1;
  rs.loc.freqn(11) = 2;
  rs.loc.freqsum(11) = 4;
  estimate_allele_frequencies(rs.loc, rs.map.nloci);
  write_input_statistics(rs, step_role(rs), run.files.log);
  EXPECT_EQ(run.log(), (std::vector<std::string>{
                           "          10  records read from file genotypes.txt",
                           " ",
                           " Frequency of genotype codes input in step            2",
                           "           3000 genotypes with code  0    30.00000%",
                           "           4000 genotypes with code  1    40.00000%",
                           "           1999 genotypes with code  2    19.99000%",
                           "           1001 genotypes with code  5    10.01000%",
                           " ",
                           " Allele frequencies estimated",
                           "  0.3750  0.5000  0.1667  0.5000  0.5000  0.5000  0.5000  0.5000"
                           "  0.5000  0.5000",
                           " ",
                       }));
  // The log shows the first ten loci only, so later ones are checked in the table itself.
  EXPECT_EQ(rs.loc.afreq(11), 1.0f);
  EXPECT_EQ(rs.loc.afreq(1000), 0.5f);
}

TEST(InputStatistics, DensityLinesEmptyFileAndFewLoci) {
  InputRun run;
  RunState& rs = run.rs;
  set_loci(rs, 3);
  rs.step = 1;
  rs.nread = 7;
  // With 4 of the 7 records used in iteration 1, the density lines appear, and the second of them
  // reports the remaining 7 - 4 = 3.
  rs.nhdused = 4;
  rs.codefreq[1] = 21;
  estimate_allele_frequencies(rs.loc, rs.map.nloci);
  write_input_statistics(rs, step_role(rs), run.files.log);
  const auto lines = run.log();
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 3),
      (std::vector<std::string>{"           7  records read from file genotypes.txt",
                                "           4  high  density genotypes used in iter 1",
                                "           3  lower density genotypes used in later iters"}));
  // The log ends with a blank line, so the frequencies are on the line before it; with three loci
  // that line holds three values instead of ten.
  EXPECT_EQ(lines[lines.size() - 2], "  0.5000  0.5000  0.5000");

  // No record matched the pedigree: no code lines, every frequency 0.5.
  InputRun none;
  // Twelve loci, two more than the frequency line shows.
  set_loci(none.rs, 12);
  none.rs.step = 1;
  estimate_allele_frequencies(none.rs.loc, none.rs.map.nloci);
  write_input_statistics(none.rs, step_role(none.rs), none.files.log);
  EXPECT_EQ(none.log(), (std::vector<std::string>{
                            "           0  records read from file genotypes.txt",
                            " ",
                            " Frequency of genotype codes input in step            1",
                            " ",
                            " Allele frequencies estimated",
                            "  0.5000  0.5000  0.5000  0.5000  0.5000  0.5000  0.5000  0.5000"
                            "  0.5000  0.5000",
                            " ",
                        }));
}

TEST(InputStatistics, IterationTwoLinesOnlyWhenSomeButNotAllRecordsAreUsed) {
  // The lines need 0 < nused2 < nread: 1 of 2 prints them, while 0 of 5 and 5 of 5 do not.
  struct Case {
    int32_t nused2, nread;
    bool printed;
  } cases[] = {{0, 5, false}, {3, 5, true}, {5, 5, false}, {1, 1, false}, {1, 2, true}};
  for (const Case& c : cases) {
    // A new run for each case starts with an empty log, so its size counts this case's lines
    // alone.
    InputRun run;
    run.rs.nused2 = c.nused2;
    run.rs.nread = c.nread;
    write_iteration2_lines(run.rs, run.files.log);
    EXPECT_EQ(run.log().size(), c.printed ? 2u : 0u) << c.nused2 << "/" << c.nread;
  }
  InputRun run;
  run.rs.nused2 = 3;
  run.rs.nread = 5;
  write_iteration2_lines(run.rs, run.files.log);
  // The second count is the records left over, 5 - 3 = 2.
  EXPECT_EQ(run.log(), (std::vector<std::string>{
                           "           3  medium and high density genotypes used in iter 2",
                           "           2  low density genotypes used in iters 3+"}));
}

}  // namespace
}  // namespace segfill::testing
