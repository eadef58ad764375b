// The end-of-run summaries: the code frequencies of the written genotypes, the segment tables,
// the count lines and allele.frequency, on run states built by hand.
#include "app/end_of_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "phasing/allele_frequency.hpp"
#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// A map of per_chrom[c - 1] SNPs on each chromosome c, no chips.
std::string map_of(const std::vector<int32_t>& per_chrom) {
  // One heading line, then one row per SNP with locations 1000 apart that start again on each
  // chromosome. {10, 3} gives 13 rows, the last of them "s 2 3 0 3000 0".
  std::string s = "name chrom number unused location chips\n";
  for (size_t c = 0; c < per_chrom.size(); ++c)
    for (int32_t k = 1; k <= per_chrom[c]; ++k)
      s += "s " + std::to_string(c + 1) + " " + std::to_string(k) + " 0 " +
           std::to_string(1000 * k) + " 0\n";
  return s;
}

struct Summary : InputRun {
  void setup(const std::vector<int32_t>& per_chrom, int32_t maxlen) {
    rs.opt.maxhap = 4;
    rs.steps = 1;
    start(map_of(per_chrom), "F 1 0 0 20200101\n", "");
    begin_step(1, maxlen);
    dir.put("allele.frequency", "");
    files.allele_frequency.open(dir.file("allele.frequency"));
  }
  std::vector<std::string> run() {
    const size_t at = mark();
    write_end_of_run_summaries(rs, files);
    write_closing_line(files.log);
    files.allele_frequency.flush();
    return log_since(at);
  }
  std::vector<std::string> frequencies() {
    return lines_of(dir.get(partial_name("allele.frequency")));
  }
};

TEST(EndOfRun, CodeFrequenciesTablesAndCountLines) {
  Summary t;
  t.setup({10, 3}, 4);
  t.rs.opt.genout = 5;
  t.rs.opt.damout = 2;
  t.rs.codefreq[0] = 20;
  t.rs.codefreq[3] = 6;
  t.rs.nrec = 2;
  t.rs.nimp = 1;
  t.rs.nmale = 1;
  t.rs.npoor = 3;
  t.rs.mostn = 17;
  t.rs.highest_listed = 12;
  for (long s = 1; s <= t.rs.seg.nseg; ++s) t.rs.st.nhaps(s) = static_cast<int32_t>(10 * s);
  const auto log = t.run();
  const std::vector<std::string> want = {
      " ",
      " Frequency of codes in genotypes.filled",
      "             20 genotypes with code  0    76.92308%",
      "              6 genotypes with code  3    23.07692%",
      " Codes 3 and 4 written as code 5 with option genout = 5",
      " ",
      "          17  maximum haplotype number within segment",
      " ",
      "          Starting marker within each segment",
      "         1      2      3",
      " Chrome",
      "  1      1      4      7",
      "  2     11",
      " ",
      "          Number of haplotypes found within each segment",
      "         1      2      3",
      " Chrome",
      "  1     10     20     30",
      "  2     40",
      " ",
      "           2  records written to genotypes.filled",
      "           0  female ancestor genotypes imputed from progeny",
      "           1  male ancestor genotypes imputed from progeny",
      "           1  male ancestor genotypes that could be imputed",
      "           3  genotyped animals with poor imputation not distributed",
      " ",
      " Program segfill completed normally",
  };
  EXPECT_EQ(log, want);
}

// The line prints the last step's highest listed number, or the step before's largest library
// when that is larger.
TEST(EndOfRun, MaximumHaplotypeNumberLineTakesTheLargerOfTheTwoCounts) {
  struct Case {
    int32_t mostn, highest_listed, printed;
  };
  for (const Case& c : {Case{0, 6, 6}, Case{9, 6, 9}, Case{0, 0, 0}}) {
    Summary t;
    t.setup({10, 3}, 4);
    t.rs.mostn = c.mostn;
    t.rs.highest_listed = c.highest_listed;
    const auto log = t.run();
    char want[80];
    std::snprintf(want, sizeof want, "%12d  maximum haplotype number within segment", c.printed);
    EXPECT_NE(std::find(log.begin(), log.end(), std::string(want)), log.end()) << want;
  }
}

TEST(EndOfRun, SegmentRowsBeyondTheirCodesStartTheLayoutAgain) {
  Summary t;
  t.setup({10000}, 1);
  const auto log = t.run();
  const auto at =
      std::find(log.begin(), log.end(), "          Starting marker within each segment");
  ASSERT_NE(at, log.end());
  // (3X,9999I7): the 10000th number on a line of its own behind the three blanks; (I3,9999I7):
  // the 10000th start in the I3 field, which it does not fit: it stands behind one blank.
  EXPECT_EQ(at[1].size(), 3u + 7u * 9999u);
  EXPECT_EQ(at[2], "     10000");
  EXPECT_EQ(at[3], " Chrome");
  EXPECT_EQ(at[4].size(), 3u + 7u * 9999u);
  EXPECT_EQ(at[4].substr(0, 17), "  1      1      2");
  EXPECT_EQ(at[5], " 10000");
}

TEST(EndOfRun, CountLinesFollowGenoutAndDamout) {
  Summary t;
  t.setup({4}, 4);
  t.rs.opt.genout = 0;
  t.rs.opt.damout = 0;
  const auto log = t.run();
  // The count is 0 here, so this is the exact line that would appear if genout did not suppress
  // it. The line on poor imputation is printed whatever the two options say.
  EXPECT_EQ(std::find(log.begin(), log.end(), "           0  records written to genotypes.filled"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "           0  genotyped animals with poor imputation not distributed"),
            log.end());
  for (const std::string& l : log) EXPECT_EQ(l.find("ancestor"), std::string::npos) << l;
}

TEST(EndOfRun, PercentageIsSingleLeftToRight) {
  Summary t;
  t.setup({50000}, 25000);
  // 10 records of 50000 loci make 500000 genotypes, and 123456 of them are 24.6912%.
  t.rs.codefreq[0] = 123456;
  t.rs.nrec = 10;
  const auto log = t.run();
  EXPECT_EQ(log[2], "         123456 genotypes with code  0    24.69120%");
}

TEST(EndOfRun, AlleleFrequencyColumns) {
  Summary t;
  t.setup({5}, 5);
  Loci& loc = t.rs.loc;
  // Five written records, two of them imputed, leave three genotyped ones. These totals are the
  // denominators of the four missing columns.
  t.rs.nread = 4;
  t.rs.nrec = 5;
  t.rs.nimp = 2;
  for (int32_t i = 1; i <= 5; ++i) loc.afreq(i) = 0.25f;
  // Locus 1: no current genotype, 5 base alleles: both 0.5.
  loc.nbase(1) = 5;
  loc.sumbase(1) = 10;
  // Locus 2: every counted allele the second: clamped to 0.99999 (simple too).
  loc.afreq(2) = 1.0f;
  loc.ncur(2) = 3;
  loc.sumcur(2) = 6;
  loc.nbase(2) = 10;
  loc.sumbase(2) = 20;
  // Locus 3: none of them: 0.00001.
  loc.afreq(3) = 0.0f;
  loc.ncur(3) = 3;
  loc.nbase(3) = 12;
  // Locus 4: missing fractions.
  loc.obscnt(4) = 3;
  loc.misscnt(4) = 4;
  loc.missimp(4) = 1;
  // Locus 5: 9 base alleles are too few: the current frequency, 1/3 from 3 alleles of 6.
  loc.ncur(5) = 3;
  loc.sumcur(5) = 2;
  loc.nbase(5) = 9;
  loc.sumbase(5) = 18;
  // Observed in all 4 records read, so that the input column is 1 - 4/4 = 0 for these loci.
  for (int32_t i = 1; i <= 5; ++i)
    if (i != 4) loc.obscnt(i) = 4;
  t.run();
  EXPECT_EQ(t.frequencies(),
            (std::vector<std::string>{
                "           allele_frequency_estimates    missing_genotype_frequency",
                "    locus   simple     base  current    input   output  imputed      all",
                "        1 0.250000 0.500000 0.500000 0.000000 0.000000 0.000000 0.000000",
                "        2 0.999990 0.999990 0.999990 0.000000 0.000000 0.000000 0.000000",
                "        3 0.000010 0.000010 0.000010 0.000000 0.000000 0.000000 0.000000",
                "        4 0.250000 0.500000 0.500000 0.250000 1.000000 0.500000 0.800000",
                "        5 0.250000 0.333333 0.333333 0.000000 0.000000 0.000000 0.000000"}));
}

TEST(EndOfRun, FractionsWithoutRecordsOrDistributedAnimalsAreNaN) {
  Summary t;
  t.setup({2}, 2);
  for (int32_t i = 1; i <= 2; ++i) t.rs.loc.afreq(i) = 0.5f;
  t.run();
  const auto lines = t.frequencies();
  ASSERT_EQ(lines.size(), 4u);
  // No record was read or written, so input, output and all divide 0 by 0. Imputed is set to 0
  // instead when there are no imputed animals.
  EXPECT_EQ(lines[2], "        1 0.500000 0.500000 0.500000      NaN      NaN 0.000000      NaN");
  // Genotyped animals only: imputed is 0 and output equals all.
  const MissingFractions f = missing_fractions(7, 8, 3, 0, 6, 0);
  EXPECT_EQ(f.imputed, 0.0f);
  EXPECT_EQ(f.output, f.all);
  EXPECT_EQ(f.input, 1.0f - 7.0f / 8.0f);
  // All 3 records are imputed, so output divides by 3 - 3 = 0. NaN compares unequal even to
  // itself, which is why isnan is used.
  EXPECT_TRUE(std::isnan(missing_fractions(0, 0, 0, 0, 3, 3).output));
}

}  // namespace
}  // namespace segfill::testing
