// Tests of score: perfect output scores 100 %, a hand-made case gives its hand-counted shares,
// and malformed output is refused with the file and line named.

#include <gtest/gtest.h>

#include <stdexcept>

#include "score_lib.hpp"
#include "sim_lib.hpp"
#include "test_util.hpp"

namespace segfill_tools {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Checks the scorer from two sides: a simulated data set whose own truth is handed in as the
// output must score full marks, and a four-locus case written by hand must give counts worked out
// on paper. The fixture writes the fixed inputs to a fresh directory before each test, and its
// run() adds the two output files and scores them, so a test varies only the output. Refusals go
// through the same run() and are matched by the text of the exception. The last test needs no data
// set, since it calls only the command-line parser.
TEST(Score, TheTruthItselfScoresFullMarks) {
  TempDir dir;
  SimParams p;
  apply_preset("tiny", p);
  p.x_chrom = true;
  write_data_set(simulate(p), dir.path());
  fs::copy_file(dir.path() / "truth/genotypes.txt", dir.path() / "genotypes.filled");
  fs::copy_file(dir.path() / "truth/haplotypes.txt", dir.path() / "haplotypes.txt");

  // Only --data is given, so the parser has to find both output files by their default names in
  // that directory.
  const ScoreArgs args = parse_score_args({"--data", dir.path().string()});
  ASSERT_EQ(args.error, "");
  ASSERT_TRUE(args.haps.has_value());  // found beside the data
  const ScoreReport r = score_run(args.data, args.filled, args.haps);
  for (const ClassScore& c : r.classes) {
    EXPECT_GT(c.animals, 0);
    EXPECT_EQ(c.written, c.animals);
    EXPECT_EQ(c.called, c.loci);
    EXPECT_EQ(c.correct, c.loci);
    EXPECT_EQ(c.unobserved_correct, c.unobserved);
    EXPECT_EQ(c.phase_agree, c.phased_loci);
    EXPECT_EQ(c.phased_loci, c.loci);
  }
  EXPECT_GT(r.classes[0].unobserved, 0);  // missing calls of high-density records
  const std::string text = format_report(r);
  EXPECT_NE(text.find("overall: 40 of 40 animals written, call rate 100.00 %, concordance "
                      "100.00 % at unobserved loci, 100.00 % at all loci, phase 100.00 %"),
            std::string::npos)
      << text;
}

// Four loci; chip 1 carries all, chip 2 loci 2 and 4. Animal 10 is high-density with locus 3
// missing, 20 lower-density, 30 ungenotyped, 40 lower-density and not written.
class HandMade : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last two columns give a locus's marker number on chips 1 and 2, with 0 where the chip
    // lacks it. Chip 2 reads 0, 1, 0, 2, so its markers 1 and 2 are loci 2 and 4.
    write_file(dir_.path() / "chromosome.data",
               "name chrom n x pos chips c1 c2\n"
               "a 1 1 1 100 2 1 0\n"
               "b 1 2 2 200 2 2 1\n"
               "c 1 3 3 300 2 3 0\n"
               "d 1 4 4 400 2 4 2\n");
    write_file(dir_.path() / "truth/animals.txt",
               "# id sex sire dam birth gen chip class\n"
               "10 M 0 0 19800101 0 1 hd\n"
               "20 F 0 0 19800101 0 2 lower\n"
               "30 F 10 20 19900101 1 0 none\n"
               "40 M 10 20 19900101 1 2 lower\n");
    write_file(dir_.path() / "truth/genotypes.txt",
               record("10", "1", "0120") + record("20", "2", "2101") + record("30", "0", "1111") +
                   record("40", "2", "0000"));
    // Each locus takes two digits, 1 or 2, and the genotype is the sum of both less 2. For animal
    // 10 the pairs 11 12 22 11 give 0120, as in the genotypes above; keep the two files in step
    // when changing either.
    write_file(dir_.path() / "truth/haplotypes.txt",
               record("10", "1", "11122211", 4) + record("20", "1", "22121121", 4) +
                   record("30", "1", "12121212", 4) + record("40", "1", "11111111", 4));
    // A 5 marks a missing call. Animals 20 and 40 have two digits because chip 2 has two markers:
    // 20's truth 2101 shows 1 and 1 at loci 2 and 4.
    write_file(dir_.path() / "genotypes.txt",
               record("10", "1", "0150") + record("20", "2", "11") + record("40", "2", "00"));
  }

  // Three right-aligned 10-column fields and a blank fill 31 columns, so the digits start in
  // column 32. The third field counts loci and defaults to the number of digits; haplotype records
  // hold two digits per locus and must pass it.
  static std::string record(const char* id, const char* second, const std::string& digits,
                            int loci = -1) {
    char head[40];
    std::snprintf(head, sizeof head, "%10s%10s%10d ", id, second,
                  loci < 0 ? static_cast<int>(digits.size()) : loci);
    return head + digits + "\n";
  }

  // Both output files are overwritten at each call, so one test can score many cases in the same
  // directory. Exceptions from the scorer pass through to the caller.
  ScoreReport run(const std::string& filled, const std::string& haps) {
    write_file(dir_.path() / "genotypes.filled", filled);
    write_file(dir_.path() / "haplotypes.txt", haps);
    return score_run(dir_.path(), dir_.path() / "genotypes.filled", dir_.path() / "haplotypes.txt");
  }

  TempDir dir_;
};

TEST_F(HandMade, SharesAreCountedPerClass) {
  // 20: locus 3 wrong; 30: locus 3 not called. 10's phase is swapped at locus 2.
  const ScoreReport r =
      run(record("10", "1", "0120") + record("20", "2", "2111") + record("30", "0", "1151"),
          record("10", "1", "11212211", 4) + record("20", "1", "22121121", 4));
  const ClassScore& hd = r.classes[0];
  EXPECT_EQ(hd.animals, 1);
  EXPECT_EQ(hd.written, 1);
  EXPECT_EQ(hd.called, 4);
  EXPECT_EQ(hd.correct, 4);
  EXPECT_EQ(hd.unobserved, 1);  // the missing call
  EXPECT_EQ(hd.unobserved_correct, 1);
  // Truth 11 12 22 11 against written 11 21 22 11: locus 2 keeps its genotype but has its sides
  // swapped, which costs phase and not concordance.
  EXPECT_EQ(hd.phase_agree, 3);
  EXPECT_EQ(hd.phased_loci, 4);

  const ClassScore& lower = r.classes[1];
  EXPECT_EQ(lower.animals, 2);
  // Animal 40 counts as an animal of the class but has no output record, so it adds nothing to the
  // locus counts.
  EXPECT_EQ(lower.written, 1);
  EXPECT_EQ(lower.correct, 3);
  EXPECT_EQ(lower.unobserved, 2);  // loci 1 and 3, off chip 2
  EXPECT_EQ(lower.unobserved_called, 2);
  // Written 2111 against truth 2101: of the two loci off the chip, locus 1 is right and locus 3
  // wrong.
  EXPECT_EQ(lower.unobserved_correct, 1);
  EXPECT_EQ(lower.phase_agree, 4);

  const ClassScore& none = r.classes[2];
  EXPECT_EQ(none.written, 1);
  EXPECT_EQ(none.called, 3);
  EXPECT_EQ(none.correct, 3);
  EXPECT_EQ(none.unobserved, 4);
  // Animal 30 has no record in the haplotype output, so there is no phase to compare.
  EXPECT_EQ(none.phased_loci, 0);

  const std::string text = format_report(r);
  EXPECT_NE(text.find("lower-density         2        1   100.00 %      50.00 %    75.00 %"
                      "   100.00 %"),
            std::string::npos)
      << text;
  // Worked from the three classes: 4 + 4 + 3 = 11 of 12 loci called, 1 + 1 + 3 = 5 of 6 called
  // unobserved loci correct, 4 + 3 + 3 = 10 of 11 called loci correct, and 3 + 4 = 7 of 8 loci
  // agreeing in phase.
  EXPECT_NE(text.find("overall: 3 of 4 animals written, call rate 91.67 %, concordance 83.33 % "
                      "at unobserved loci, 90.91 % at all loci, phase 87.50 %"),
            std::string::npos)
      << text;
}

TEST_F(HandMade, MalformedOutputIsRefusedWithFileAndLine) {
  const std::string good_haps = record("10", "1", "11122211", 4);
  // The message is looked for as a substring, so an entry gives just the part that tells its
  // fault. Each case spoils one file and leaves the other well formed.
  const struct {
    std::string filled;
    std::string haps;
    const char* message;
  } cases[] = {
      {record("10", "1", "012", 4), good_haps, "genotypes.filled: line 1: holds 3 digits"},
      {record("10", "1", "01x0"), good_haps, "other than a digit"},
      {"        10         1         4X0120\n", good_haps, "column 31 is not blank"},
      {"10                 1         4 0120\n", good_haps, "first 10-column field"},
      {record("20", "2", "2101") + record("10", "1", "0120"), good_haps,
       "line 2: IDs are not in ascending order"},
      {record("15", "1", "0120"), good_haps, "animal 15 is not in the truth"},
      {record("10", "1", "01201", 5), good_haps, "holds 5 loci, chromosome.data 4"},
      {record("10", "1", "0120"), record("10", "1", "1112221", 4),
       "haplotypes.txt: line 1: holds 7 digits where its third field calls for 8"},
  };
  for (const auto& c : cases) {
    try {
      run(c.filled, c.haps);
      // Reached only if run() returns; the failure is not fatal, so the remaining cases are still
      // tried.
      ADD_FAILURE() << "accepted: " << c.filled;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Trailing blanks and a carriage return are tolerated.
  const std::string crlf = record("10", "1", "0120");
  EXPECT_EQ(run(crlf.substr(0, crlf.size() - 1) + "  \r\n", good_haps).classes[0].correct, 4);
  // A missing file is named.
  fs::remove(dir_.path() / "truth/genotypes.txt");
  EXPECT_THROW(
      {
        try {
          run(record("10", "1", "0120"), good_haps);
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("truth/genotypes.txt: cannot open"),
                    std::string::npos)
              << e.what();
          // Thrown again so that EXPECT_THROW still sees the exception after its text has been
          // checked.
          throw;
        }
      },
      std::runtime_error);
}

TEST(ScoreArgs, CommandLine) {
  EXPECT_EQ(parse_score_args({}).error, "--data DIR is required");
  EXPECT_EQ(parse_score_args({"--data"}).error, "--data needs a value");
  EXPECT_EQ(parse_score_args({"--data", "d", "-x"}).error, "unknown flag '-x'");
  const ScoreArgs a = parse_score_args({"--data", "/nonexistent", "--filled", "f"});
  EXPECT_EQ(a.filled, "f");
  // No haplotype file can be found beside data that does not exist, so the optional stays empty.
  EXPECT_FALSE(a.haps.has_value());
  // Asking for a haplotype file and for none at once is an error.
  EXPECT_FALSE(parse_score_args({"--data", "d", "--haps", "h", "--no-haps"}).error.empty());
}

}  // namespace
}  // namespace segfill_tools
