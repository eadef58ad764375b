// Segmentation of every step, the step schedule and the step transition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// A map of chromosomes holding the given numbers of SNPs, one chip carrying none of them.
std::string map_of(const std::vector<int>& snps_per_chromosome) {
  // The reader takes the first line as a header, so a map without SNPs is this line alone.
  std::string text = "header\n";
  // Locations run 1000, 2000, ... afresh on each chromosome, so n SNPs span 1000 * (n - 1) + 1
  // positions: 10 give 9001 and 7 give 6001. The closing 1 0 of a record is a chip count of one
  // and marker number 0, which means not on that chip.
  for (size_t c = 0; c < snps_per_chromosome.size(); ++c)
    for (int k = 1; k <= snps_per_chromosome[c]; ++k)
      text += "s " + std::to_string(c + 1) + " " + std::to_string(k) + " 0 " +
              std::to_string(1000 * k) + " 1 0\n";
  return text;
}

const char* const kOneAnimal = "M 1 0 0 20000101\n";

// Starts at segment 1 because the table also holds an entry 0, which is no part of the genome.
std::vector<int32_t> lengths_of(const RunState& rs) {
  std::vector<int32_t> v;
  for (int32_t s = 1; s <= rs.seg.nseg; ++s) v.push_back(rs.seg.seglen(s));
  return v;
}

// With maxlen 4, 10 loci need 3 segments and 7 loci need 2. The boundaries fall at the
// rounded-down multiples of 10/3 (3, 6, 10) and 7/2 (3, 7), giving lengths 3, 3, 4 and 3, 4.
// Segments are numbered across the genome and never straddle two chromosomes.
TEST(Segmentation, WorkedExampleWithAndWithoutX) {
  for (const int32_t xchrom : {2, 0}) {
    InputRun run;
    run.rs.opt.XChrom = xchrom;
    run.start(map_of({10, 7}), kOneAnimal, "");
    // Marked after start, so that the lines logged while reading the input stay out of the
    // comparison.
    const size_t before = run.mark();
    run.rs.step = 1;
    run.rs.seg.maxlen = 4;
    segment_genome(run.rs);
    write_segmentation(run.rs, step_role(run.rs), run.files.log);
    const RunState& rs = run.rs;
    EXPECT_EQ(rs.seg.nseg, 5);
    const std::vector<int32_t> start = {1, 4, 7, 11, 14}, chrom = {1, 1, 1, 2, 2};
    for (int32_t s = 1; s <= 5; ++s) {
      EXPECT_EQ(rs.seg.segstart(s), start[s - 1]) << s;
      EXPECT_EQ(rs.seg.segchrom(s), chrom[s - 1]) << s;
    }
    EXPECT_EQ(lengths_of(rs), (std::vector<int32_t>{3, 3, 4, 3, 4}));
    EXPECT_EQ(rs.seg.segstart(0), 0);
    EXPECT_EQ(rs.seg.seglen(0), 1);
    EXPECT_EQ(rs.map.chrseg1(1), 1);
    EXPECT_EQ(rs.map.chrseg1(2), 4);
    EXPECT_EQ(rs.map.chrsegn(1), 3);
    EXPECT_EQ(rs.map.chrsegn(2), 5);
    // With chromosome 2 as the X, Xseg is its first segment, 4. Without an X the expected value is
    // the number of loci, 10 + 7 = 17, which lies beyond the last segment, 5.
    EXPECT_EQ(rs.seg.Xseg, xchrom == 2 ? 4 : 17);
    // Each chromosome counts from its first to its last location, both included; the gap between
    // chromosomes adds nothing.
    EXPECT_EQ(rs.map.genomelen, 9001 + 6001);
    EXPECT_EQ(run.log_since(before),
              (std::vector<std::string>{
                  " ",
                  "  chromosome      length     markers    segments",
                  "           1        9001          10           3",
                  "           2        6001           7           2",
                  " ",
                  "           5  total segments across chromosomes",
                  "          10  maximum loci on individual chromosome",
                  "                  9001  physical length of longest chromosome",
                  "                 15002  total length of genome processed",
                  " ",
              }));
    // The genome maxima belong to the first step only.
    const size_t again = run.mark();
    run.rs.step = 2;
    segment_genome(run.rs);
    write_segmentation(run.rs, step_role(run.rs), run.files.log);
    const auto later = run.log_since(again);
    // Ten lines less the three of the genome maxima; maxlen is still 4, so the segment total is
    // unchanged.
    ASSERT_EQ(later.size(), 7u);
    EXPECT_EQ(later[5], "           5  total segments across chromosomes");
  }
}

// Every expected list has the fewest segments that keep within maxlen, with lengths at most one
// apart. For 9 loci and maxlen 2 that is 5 segments ending at 1, 3, 5, 7 and 9, so the shorter one
// comes first.
TEST(Segmentation, SegmentLengthsOfOneChromosome) {
  struct Case {
    int snps, maxlen;
    std::vector<int32_t> lengths;
  } cases[] = {
      {10, 4, {3, 3, 4}}, {11, 4, {3, 4, 4}}, {4, 4, {4}},       {3, 4, {3}},
      {5, 4, {2, 3}},     {1, 4, {1}},        {3, 1, {1, 1, 1}}, {9, 2, {1, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.start(map_of({c.snps}), kOneAnimal, "");
    run.rs.step = 1;
    run.rs.seg.maxlen = c.maxlen;
    segment_genome(run.rs);
    write_segmentation(run.rs, step_role(run.rs), run.files.log);
    EXPECT_EQ(lengths_of(run.rs), c.lengths) << c.snps << " loci, maxlen " << c.maxlen;
  }
  // One-locus segments and no X chromosome: the last segment is at Xseg.
  InputRun run;
  // Three loci in three segments make the locus count and the last segment number coincide.
  run.start(map_of({2, 1}), kOneAnimal, "");
  run.rs.step = 1;
  run.rs.seg.maxlen = 1;
  segment_genome(run.rs);
  write_segmentation(run.rs, step_role(run.rs), run.files.log);
  EXPECT_EQ(run.rs.seg.nseg, 3);
  EXPECT_EQ(run.rs.seg.Xseg, 3);
}

TEST(Segmentation, MapWithoutSnps) {
  InputRun run;
  run.start("header\n", kOneAnimal, "");
  const size_t before = run.mark();
  run.rs.step = 1;
  run.rs.seg.maxlen = 10;
  segment_genome(run.rs);
  write_segmentation(run.rs, step_role(run.rs), run.files.log);
  EXPECT_EQ(run.rs.seg.nseg, 0);
  EXPECT_EQ(run.rs.seg.Xseg, 0);
  EXPECT_EQ(run.rs.map.genomelen, 0);
  const auto lines = run.log_since(before);
  // The step 1 report without any chromosome rows: ten lines in the two-chromosome example, eight
  // here.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "           0  total segments across chromosomes");
}

// The ratio is the (steps - 1)th root of maxlen / minlen: 400 / 50 = 8 over three changes gives 2.
// Each length is divided from the previous rounded one, so rounding carries over: 10 to 100 in
// three steps goes 10, 32, 101, and 2 to 1 in ten steps stays at 2, since 2 / 1.08 rounds back to
// 2.
TEST(Schedule, SegmentLengthsByStep) {
  struct Case {
    int32_t maxlen, minlen, steps;
    std::vector<int32_t> lengths;
  } cases[] = {
      {100, 10, 3, {100, 32, 10}},       {1000, 50, 4, {1000, 368, 136, 50}},
      {400, 50, 4, {400, 200, 100, 50}}, {5, 1, 4, {5, 3, 2, 1}},
      {10, 100, 3, {10, 32, 101}},       {2, 1, 10, std::vector<int32_t>(10, 2)},
  };
  for (const Case& c : cases) {
    const float ratio = shrink_ratio(c.maxlen, c.minlen, c.steps);
    std::vector<int32_t> got = {c.maxlen};
    while (static_cast<int32_t>(got.size()) < c.steps)
      got.push_back(next_segment_length(got.back(), ratio));
    EXPECT_EQ(got, c.lengths) << c.maxlen << " " << c.minlen << " " << c.steps;
  }
  // Compared exactly: a ratio slightly off 2 could tip a half such as 5 / 2 to the other side.
  EXPECT_EQ(shrink_ratio(400, 50, 4), 2.0f);
  // Halves round away from zero.
  EXPECT_EQ(next_segment_length(5, 2.0f), 3);
  EXPECT_EQ(next_segment_length(3, 2.0f), 2);
}

TEST(Schedule, StartLineAndSingleStep) {
  InputRun run;
  run.rs.opt.maxlen = 50;
  run.rs.opt.minlen = 50;
  run.rs.steps = 1;
  start_schedule(run.rs);
  write_schedule_start(run.rs, run.files.log);
  EXPECT_EQ(run.log(), (std::vector<std::string>{" ", " Begin with maxlen           50"}));
}

// End of a step: the most-haplotypes line, the next length, the copies of the step's segments,
// haplotypes and haplotype pairs, and the release of its tables.
TEST(Schedule, StepTransitionCopiesTheStepAndReleasesIt) {
  // The cases cover a tie, where the first segment wins (2, not 4), a maximum in the last segment,
  // and all zeros, which still name segment 1.
  struct Case {
    std::vector<int32_t> nhaps;
    std::string most_line;
  } cases[] = {
      {{2, 7, 3, 7, 1}, "       7 most haplotypes found in segment        2 on chromosome     1"},
      {{1, 1, 1, 2, 9}, "       9 most haplotypes found in segment        5 on chromosome     2"},
      {{0, 0, 0, 0, 0}, "       0 most haplotypes found in segment        1 on chromosome     1"},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.start(map_of({10, 7}), "M 1 0 0 20000101\nF 2 0 0 20000101\n", "");
    RunState& rs = run.rs;
    rs.opt.maxhap = 3;
    // Two steps make one change, so the ratio is 4 / 2 = 2 and the next maxlen is 2.
    rs.ratio = shrink_ratio(4, 2, 2);
    run.begin_step(1, 4);
    for (int32_t s = 1; s <= 5; ++s) rs.st.nhaps(s) = c.nhaps[static_cast<size_t>(s - 1)];
    // A repeating 0, 1, 2 pattern makes a shifted or partial copy show up in the comparison of the
    // raw tables.
    for (size_t k = 0; k < rs.st.haps.raw().size(); ++k)
      rs.st.haps.raw()[k] = static_cast<int8_t>(k % 3);
    rs.st.pnthap(2, 2, 5) = 3;
    // This must be a copy, taken now: the step's own table is empty after the transition.
    const auto haps = rs.st.haps.raw();
    const size_t before = run.mark();
    // The step number is advanced first, because the change line reports the step being entered.
    rs.step = 2;
    prepare_next_step(rs);
    write_step_change(rs, step_role(rs), run.files.log);
    EXPECT_EQ(run.log_since(before),
              (std::vector<std::string>{" ", c.most_line, " ",
                                        " Step            2  change maxlen to            2"}));
    EXPECT_EQ(rs.seg.maxlen, 2);
    EXPECT_EQ(rs.prev.maxlenold, 4);
    EXPECT_EQ(rs.prev.nsegold, 5);
    EXPECT_EQ(rs.prev.hapsold.raw(), haps);
    // The old tables keep the finished step's dimensions, 4 loci by 5 segments, although maxlen is
    // already 2.
    EXPECT_EQ(rs.prev.hapsold.range1().hi, 4);
    EXPECT_EQ(rs.prev.hapsold.range3().hi, 5);
    EXPECT_EQ(rs.prev.pnthapold(2, 2, 5), 3);
    EXPECT_EQ(rs.prev.segstartold(4), 11);
    EXPECT_EQ(rs.prev.seglenold(5), 4);
    EXPECT_TRUE(rs.st.haps.raw().empty());
    EXPECT_TRUE(rs.st.pnthap.raw().empty());
    EXPECT_TRUE(rs.st.nhaps.raw().empty());
  }
}

}  // namespace
}  // namespace segfill::testing
