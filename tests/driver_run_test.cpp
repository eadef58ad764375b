// End-to-end runs of the binary: start-up checks, the option echo, the thread lines, the
// hap.inherit legend, the step and iteration loops, and the file rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

// The order matters: it is the order in which the run looks for the files, and the first test
// pairs each name with the exit status at the same index.
const char* const kRequired[] = {"segfill.options", "pedigree.file", "genotypes.txt",
                                 "chromosome.data"};

class DriverRun : public ::testing::Test {
 protected:
  void SetUp() override { dir.copy_from(examples_dir() / "tiny"); }
  // Writes four records: the ten numbers, two comment records, then errate. The numbers stand in
  // the order iters, XChrom, maxlen, minlen, steps, maxhap, hapout, genout, damout, listout, so "5
  // 0 4 2 2 100 2 1 0 0" means hapout 2 and listout 0.
  void options(const std::string& ten, const std::string& errate = "0.01") {
    dir.put("segfill.options", ten + "\ncomment one\ncomment two\n" + errate + "\n");
  }
  // The index of the first line equal to want, or -1.
  static long find_line(const std::vector<std::string>& lines, const std::string& want) {
    auto it = std::find(lines.begin(), lines.end(), want);
    return it == lines.end() ? -1 : it - lines.begin();
  }
  RunDir dir;
};

TEST_F(DriverRun, FirstMissingRequiredFileEndsTheRunWithItsStatus) {
  const int status[] = {8, 10, 13, 14};
  for (int k = 0; k < 4; ++k) {
    // A folder per pass is needed: the pass for k = 0 removes all four files, and the next one
    // needs the first of them back. For k = 2, genotypes.txt and chromosome.data are gone, yet
    // only genotypes.txt is named and the status is 13.
    RunDir d;
    d.copy_from(examples_dir() / "tiny");
    // Every file from k on is missing: only the first of them is reported.
    for (int j = k; j < 4; ++j) std::filesystem::remove(d.path() / kRequired[j]);
    const RunResult r = d.run();
    EXPECT_EQ(r.status, status[k]) << kRequired[k];
    EXPECT_EQ(r.out,
              std::string(" Output from segfill\n \n file ") + kRequired[k] + " is missing\n");
    EXPECT_EQ(r.err, std::string("segfill: file ") + kRequired[k] + " is missing\n");
  }
}

TEST_F(DriverRun, EchoesTheOptionsAndEndsNormally) {
  options("5 0 4 2 2 100 10000000 1 0 1");
  const RunResult r = dir.run({}, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  const std::vector<std::string> head = {
      " Output from segfill",
      " ",
      "    iters,XChrom,maxlen,minlen,steps,maxhap,hapout,genout,damout,listout",
      // A value that does not fit its I7 field stands apart: one blank, then its digits.
      "      5      0      4      2      2    100 10000000      1      0      1",
      " ",
      " 0.010000",
      "    errate",
      " ",
  };
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
  EXPECT_EQ(lines.back(), " Program segfill completed normally");
}

TEST_F(DriverRun, OptionsMaySpanRecordsAndTheRestOfTheTenthRecordIsNotRead) {
  // The first record gives five values and the second the other five; 99 and junk after the tenth
  // are dropped. Two records are then passed over as comments, and 0.25 is taken from the start of
  // the fifth.
  dir.put("segfill.options", "5 0 4 2 2\n100 1 1 0 1 99 junk\nskip\nskip\n0.25 junk\n");
  const RunResult r = dir.run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  EXPECT_EQ(lines[3], "      5      0      4      2      2    100      1      1      0      1");
  EXPECT_EQ(lines[5], " 0.250000");
}

TEST_F(DriverRun, ShortOrMalformedOptionFilesAreFatalTextErrors) {
  // The first three cases end ever later: after nine numbers, after one comment, and after both
  // comments with no errate. The last two are complete but hold a word where a number belongs.
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"5 0 4 2 2 100 1 1 0\n", "end of file"},
      {"5 0 4 2 2 100 1 1 0 1\nonly one comment\n", "end of file"},
      {"5 0 4 2 2 100 1 1 0 1\na\nb\n", "end of file"},
      {"5 0 four 2 2 100 1 1 0 1\na\nb\n0.01\n", "not a 32-bit integer"},
      {"5 0 4 2 2 100 1 1 0 1\na\nb\nabc\n", "not a number"},
  };
  for (const Case& c : cases) {
    dir.put("segfill.options", c.text);
    const RunResult r = dir.run();
    // Text that cannot be read ends with status 2; numbers that can be read but not used end with
    // 1 in the next test.
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("segfill.options"), std::string::npos) << r.err;
  }
}

TEST_F(DriverRun, RefusesOptionsThatCannotWork) {
  struct Case {
    const char* ten;
    const char* says;
  } cases[] = {
      {"5 0 0 2 2 100 1 1 0 1", " segfill.options: maxlen must be at least 1, found 0"},
      {"5 0 4 -1 2 100 1 1 0 1", " segfill.options: minlen must be at least 1, found -1"},
      {"5 0 4 2 2 0 1 1 0 1", " segfill.options: maxhap must be at least 1, found 0"},
      {"5 0 4 2 0 100 1 1 0 1",
       " segfill.options: steps must be at least 1 (found 0) unless maxlen = minlen"},
  };
  for (const Case& c : cases) {
    options(c.ten);
    const RunResult r = dir.run();
    EXPECT_EQ(r.status, 1) << c.ten;
    const auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.says);
    // The refusal comes before the thread report, so the line for six threads, which a run with no
    // argument prints when enough are available, must be absent.
    EXPECT_EQ(find_line(lines, " Maximum number of processors set to              6"), -1);
  }
}

TEST_F(DriverRun, ReportsTheThreadCount) {
  // With no argument the count is 6, lowered to what is available: 6 of 16, but 3 of 3. An
  // argument replaces the 6 and is lowered in the same way, so 8 becomes 4 when only 4 are
  // available. Just its first two characters count: 123 gives 12, not 16. An argument of 0 is
  // taken as it stands.
  struct Case {
    std::vector<std::string> args;
    std::string omp;
    bool blank_first;
    int set, available;
  } cases[] = {
      {{}, "16", false, 6, 16},      {{"8"}, "4", true, 4, 4},   {{"12"}, "16", true, 12, 16},
      {{"123"}, "16", true, 12, 16}, {{"0"}, "16", true, 0, 16}, {{}, "3", false, 3, 3},
  };
  for (const Case& c : cases) {
    const RunResult r = dir.run(c.args, {"OMP_NUM_THREADS=" + c.omp});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    char set[81], avail[81];
    std::snprintf(set, sizeof set, " Maximum number of processors set to   %12d", c.set);
    std::snprintf(avail, sizeof avail, " Number of processors available =      %12d", c.available);
    const long at = find_line(lines, set);
    ASSERT_GT(at, 0) << set << "\n" << r.out;
    EXPECT_EQ(lines[at - 1] == " " && lines[at - 2] == " ", c.blank_first) << r.out;
    EXPECT_EQ(lines[at + 1], " Or set threads by command line argument: segfill 8");
    EXPECT_EQ(lines[at + 2], " ");
    EXPECT_EQ(lines[at + 3], avail);
    EXPECT_EQ(lines[at + 4], " Can be controlled using:  export OMP_NUM_THREADS=8");
    EXPECT_EQ(lines[at + 5], " ");
  }
}

TEST_F(DriverRun, AThreadArgumentThatIsNotANumberIsAConversionError) {
  // The second case shows that a leading digit is not enough: the x among the two characters read
  // makes the argument invalid.
  for (const char* arg : {"x", "4x"}) {
    const RunResult r = dir.run({arg});
    EXPECT_EQ(r.status, 2) << arg;
    EXPECT_NE(r.err.find("is not a number"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Maximum number of processors"), std::string::npos);
  }
}

TEST_F(DriverRun, WritesTheLegendOfHapInherit) {
  ASSERT_EQ(dir.run().status, 0);
  const auto lines = lines_of(dir.get("hap.inherit"));
  const std::vector<std::string> legend = {
      " Codes  1 and  2 indicate  progeny hap matches 1st or 2nd parent hap",
      " Codes -1 and -2 indicate  progeny and parent match except for 1 SNP",
      " Codes X1 and X2 indicate  crossovers from 2 to 1 or from 1 to 2",
      " Code   0        indicates progeny hap matches neither hap of parent",
      " Code   H        indicates progeny hap matches both (parent is homozygous)",
      " Code  ??        indicates progeny and parents each heterozygous for both haps",
      " Code  ?1 and ?2 indicate  progeny, parents all heterozygous, set from neighbor ",
      " segments",
      " Codes  m and  p indicate  parents known, not genotyped, no match",
      " Code   .        indicates parent  not known",
      " ",
      "  progeny chro pnt haplotype_inheritance_codes",
  };
  ASSERT_GE(lines.size(), legend.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), legend);
}

TEST_F(DriverRun, RunsEveryStepAndIterationWithTheRaisedIterationCount) {
  // Here steps and iters are the counts the run should reach, not those asked for. The second case
  // asks for 5 steps but gets 1, as maxlen and minlen are both 3.
  struct Case {
    const char* ten;
    int steps, iters;
  } cases[] = {
      {"1 0 4 2 2 100 1 1 0 1", 2, 3},  // iters raised to 3, the echo keeps 1
      {"4 0 3 3 5 100 1 1 0 1", 1, 4},  // maxlen = minlen: a single step
      {"3 0 4 1 3 100 1 1 0 1", 3, 3},
  };
  for (const Case& c : cases) {
    options(c.ten);
    const RunResult r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = lines_of(r.out);
    std::vector<std::string> headers;
    for (const auto& l : lines)
      if (l.starts_with(" Step ") && l.find("Haplotype iteration") != std::string::npos)
        headers.push_back(l);
    // Steps form the outer loop: the first case expects 1/1, 1/2, 1/3, 2/1, 2/2, 2/3. Comparing
    // the whole list also catches a header that is repeated, missing or out of order.
    std::vector<std::string> want;
    char buf[81];
    for (int s = 1; s <= c.steps; ++s)
      for (int i = 1; i <= c.iters; ++i) {
        std::snprintf(buf, sizeof buf, " Step %12d    Haplotype iteration %12d", s, i);
        want.push_back(buf);
      }
    EXPECT_EQ(headers, want) << c.ten;
    // The echo shows iters as given, so the first case prints 1 although three iterations run.
    // Taking one character of ten works because each iters here has one digit.
    EXPECT_EQ(lines[3].substr(0, 7), std::string("      ") + c.ten[0]);
    // The crossover header is written once, at the last iteration of the last step.
    EXPECT_EQ(lines_of(dir.get("cross.overs")).at(0),
              " animkey pntkey segment endloc beginloc new_hap pnthap1 pnthap2");
  }
}

TEST_F(DriverRun, FilesNotOpenedKeepTheirContentsAndOpenedOnesHoldOnlyThisRun) {
  // listout 0: hap.list and hap.found are not opened; hapout 2 opens haplotypes.txt and never
  // writes it, so a normal end leaves it empty rather than with an earlier run's lines.
  options("5 0 4 2 2 100 2 1 0 0");
  for (const char* name : {"hap.list", "hap.found", "haplotypes.txt"}) dir.put(name, "old\n");
  // A killed run's temporary of a file this run does not open is removed.
  dir.put(".segfill-partial.hap.list", "partial\n");
  ASSERT_EQ(dir.run().status, 0);
  EXPECT_EQ(dir.get("hap.list"), "old\n");
  EXPECT_EQ(dir.get("hap.found"), "old\n");
  EXPECT_TRUE(dir.exists("haplotypes.txt"));
  EXPECT_EQ(dir.get("haplotypes.txt"), "");
  EXPECT_FALSE(dir.exists(".segfill-partial.hap.list"));
  // An opened output is written under its partial name and has its final name after a normal end,
  // so no partial file may remain.
  EXPECT_FALSE(dir.exists(".segfill-partial.haplotypes.txt"));
  // The tiny example has no hap.Xseg, so its presence shows that the run writes it even with
  // listout 0.
  EXPECT_TRUE(dir.exists("hap.Xseg"));
}

TEST_F(DriverRun, ReportsMissingPriorCompanionsInOrder) {
  // An empty hap.listpriors is enough to make the run look for its two companions, which the
  // example lacks.
  dir.put("hap.listpriors", "");
  const RunResult r = dir.run();
  const auto lines = lines_of(r.out);
  const long at = find_line(lines, " hap.foundpriors file is missing");
  ASSERT_EQ(at, 8) << r.out;
  EXPECT_EQ(lines[9], " hap.Xseg file is missing");
}

}  // namespace
}  // namespace segfill::testing
