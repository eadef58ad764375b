// The genotype record pass: placing a record through the chip map, its refusals, the fill from
// the previous step, the density classes and which records each iteration reads and uses.
#include "app/genotype_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "io/genotype_reader.hpp"
#include "io/genotype_rematch.hpp"
#include "phasing/allele_counts.hpp"
#include "phasing/fill.hpp"
#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

std::string codes_of(const Table1<int8_t>& t) {
  std::string s;
  for (int8_t v : t.raw()) s += static_cast<char>('0' + v);
  return s;
}

// Places one genotypes.txt line of an animal in the pedigree; returns its observed markers.
int32_t place_line(InputRun& run, const std::string& line) {
  std::string_view view(line);
  if (!view.empty() && view.back() == '\n') view.remove_suffix(1);
  return place_record(run.rs, run.files.genotypes,
                      parse_genotype_fields(run.files.genotypes, view));
}

TEST(GenotypePlacement, FourSnpChipMap) {
  struct Case {
    int32_t chip, len;
    const char* digits;
    const char* outgeno;
    int32_t observed;
  } cases[] = {
      {2, 3, "012", "5012", 3},      // chip 2 carries loci 2, 3, 4
      {1, 3, "210", "2150", 3},      // chip 1 carries loci 1, 2, 4
      {1, 3, "349", "5555", 0},      // digits above 2 are missing
      {2, 3, "0129999", "5012", 3},  // digits past the marker count are ignored
  };
  InputRun run;
  run.start(kFourSnps, "M 1 0 0 20000101\n", "");
  for (const Case& c : cases) {
    EXPECT_EQ(place_line(run, genotype_line(1, c.chip, c.len, c.digits)), c.observed) << c.digits;
    EXPECT_EQ(codes_of(run.rs.loc.outgeno), c.outgeno) << c.digits;
  }
}

// Records of every length through a chip of all loci, a block of loci and a sparse chip,
// against a direct reading of the rule.
TEST(GenotypePlacement, AgreesWithTheRuleForLongRecords) {
  constexpr int kLoci = 5000;
  std::string map = "header\n";
  std::vector<std::vector<int32_t>> loci(3);
  for (int i = 1; i <= kLoci; ++i) {
    const bool block = i > 1000 && i <= 4500, sparse = i % 3 == 1;
    if (block) loci[1].push_back(i);
    if (sparse) loci[2].push_back(i);
    map += "s 1 " + std::to_string(i) + " 0 " + std::to_string(i) + " 3 " + std::to_string(i) +
           " " + (block ? std::to_string(loci[1].size()) : "0") + " " +
           (sparse ? std::to_string(loci[2].size()) : "0") + "\n";
  }
  for (int i = 1; i <= kLoci; ++i) loci[0].push_back(i);
  InputRun run;
  run.start(map, "M 1 0 0 20000101\n", "");
  std::mt19937 rng(5);
  for (int chip = 1; chip <= 3; ++chip) {
    const auto& chip_loci = loci[static_cast<size_t>(chip - 1)];
    const int n = static_cast<int>(chip_loci.size());
    std::string digits;
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % (chip == 1 ? 3 : 10));
    std::string want(kLoci, '5');
    int32_t observed = 0;
    for (int k = 0; k < n; ++k) {
      const bool obs = digits[static_cast<size_t>(k)] <= '2';
      observed += obs;
      want[static_cast<size_t>(chip_loci[static_cast<size_t>(k)] - 1)] =
          obs ? digits[static_cast<size_t>(k)] : '5';
    }
    EXPECT_EQ(place_line(run, genotype_line(1, chip, n, digits)), observed) << chip;
    EXPECT_EQ(codes_of(run.rs.loc.outgeno), want) << chip;
  }
}

TEST(GenotypePlacement, RefusesRecordsThatDoNotFitTheirChip) {
  struct Case {
    std::string line;
    std::vector<std::string> lines;
  } cases[] = {
      {genotype_line(1, 0, 3, "012"),
       {" genotypes.txt, line 1, animal 1:", " chip 0 is outside 1..2"}},
      {genotype_line(1, 3, 4, "0120"),
       {" genotypes.txt, line 1, animal 1:", " chip 3 is outside 1..2"}},
      {genotype_line(1, 2, 4, "0120"),
       {" Chip lengths differ in genotypes.txt vs chromosome.data:            3",
        "           4   for chip            2"}},
      {genotype_line(1, 2, -1, ""),
       {" Chip lengths differ in genotypes.txt vs chromosome.data:            3",
        "          -1   for chip            2"}},
      {genotype_line(1, 2, 3, "01"),
       {" genotypes.txt, line 1, animal 1:", " the line ends after 2 of its 3 marker digits"}},
      {"         1         2         3\n",
       {" genotypes.txt, line 1, animal 1:", " the line ends after 0 of its 3 marker digits"}},
      {genotype_line(1, 2, 3, "0 1"),
       {" genotypes.txt, line 1, animal 1:",
        " blank in place of the digit in column 33 (marker 2)"}},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.start(kFourSnps, "M 1 0 0 20000101\n", "");
    run.open_input(run.files.genotypes, "genotypes.txt", c.line);
    const size_t before = run.mark();
    const auto stop = run.stop_of([&] {
      std::string_view line;
      ASSERT_TRUE(run.files.genotypes.next(line));
      place_record(run.rs, run.files.genotypes, parse_genotype_fields(run.files.genotypes, line));
    });
    ASSERT_TRUE(stop) << c.line;
    EXPECT_EQ(stop->kind, StopKind::status) << c.line;
    EXPECT_EQ(stop->status, kStatusDataError) << c.line;
    EXPECT_EQ(run.log_since(before), c.lines) << c.line;
  }
}

// A character that is no digit is malformed input for the text layer, also in a record whose
// animal is not in the pedigree; a blank there reads as 0 and harms nothing, since the record is
// skipped.
TEST(GenotypePass, CharactersThatAreNoDigits) {
  struct Case {
    std::string genotypes;
    bool stops;
  } cases[] = {
      {genotype_line(1, 2, 3, "0x1"), true},
      {genotype_line(7, 2, 3, "01-"), true},
      {genotype_line(7, 2, 3, "0 1"), false},
      {genotype_line(7, 2, 3, "0"), false},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.start(kFourSnps, "M 1 0 0 20000101\n", c.genotypes);
    run.rs.opt.maxhap = 10;
    run.rs.iters = 3;
    run.rs.iter1 = 1;
    run.begin_step(1, 2);
    run.rs.iter = 1;
    const auto stop = run.stop_of(
        [&] { genotype_record_pass(run.rs, run.files, iteration_role(run.rs), MatchMode::early); });
    ASSERT_EQ(stop.has_value(), c.stops) << c.genotypes;
    if (!c.stops) continue;
    EXPECT_EQ(stop->kind, StopKind::fatal);
    EXPECT_NE(stop->message.find("not a digit in file"), std::string::npos) << stop->message;
    EXPECT_NE(stop->message.find("genotypes.txt, line 1"), std::string::npos) << stop->message;
  }
}

// Every later pass over genotypes.txt, and the last step's read-back, holds the file to what
// start-up read: the same records, in order, with the same IDs.
TEST(GenotypePass, AFileChangedSinceStartUpIsRefused) {
  const std::string counted = genotype_line(1, 2, 3, "012") + genotype_line(7, 2, 3, "210");
  struct Case {
    const char* what;
    std::string now;  // genotypes.txt when the pass reads it
    std::string place;
    bool pass_only = false;
  } cases[] = {
      {"unchanged", counted, ""},
      {"cut short", genotype_line(1, 2, 3, "012"),
       " genotypes.txt, line 1: the file ends after 1 of its 2 records"},
      {"an ID changed", genotype_line(1, 2, 3, "012") + genotype_line(8, 2, 3, "210"),
       " genotypes.txt, line 2: animal ID 8, where start-up read animal ID 7"},
      {"a record added", counted + genotype_line(9, 2, 3, "000"),
       " genotypes.txt, line 3: a record beyond the 2 that start-up read"},
      {"emptied", "", " genotypes.txt: the file ends after 0 of its 2 records"},
      // Cut inside a record: its refusal (a marker count of 0) is the change's.
      {"cut inside a record",
       genotype_line(1, 2, 3, "012") + genotype_line(7, 2, 3, "210").substr(0, 20),
       " genotypes.txt, line 2: its size or time of change is no longer that of start-up", true},
  };
  for (const Case& c : cases) {
    for (const bool rematch : {false, true}) {
      if (rematch && c.pass_only) continue;
      InputRun run;
      run.start(kFourSnps, "M 1 0 0 20000101\nF 7 0 0 20000101\n", counted);
      run.rs.opt.maxhap = 10;
      run.rs.iters = 3;
      run.rs.iter1 = 1;
      run.begin_step(1, 2);
      run.rs.iter = 1;
      // Rewritten in place, as an editor or a copy over the file does.
      std::ofstream(run.dir.file("genotypes.txt"), std::ios::binary | std::ios::trunc) << c.now;
      const auto stop = run.stop_of([&] {
        if (!rematch) {
          genotype_record_pass(run.rs, run.files, iteration_role(run.rs), MatchMode::early);
          return;
        }
        GenotypeRematch r;
        for (const int32_t id : {1, 7}) rematch_animal(run.rs, run.files.genotypes, r, id);
        finish_rematch(run.rs, run.files.genotypes, r);
      });
      ASSERT_EQ(stop.has_value(), !c.place.empty()) << c.what << " " << rematch;
      if (!stop) continue;
      EXPECT_EQ(stop->status, 1) << c.what;
      EXPECT_EQ(stop->log_lines,
                (std::vector<std::string>{" genotypes.txt changed during the run", c.place}))
          << c.what << " " << rematch;
    }
  }
}

TEST(GenotypePass, DensityThresholds) {
  struct Case {
    int32_t nmiss, nloci;
    bool haveprior;
    int32_t cls;
  } cases[] = {
      {0, 1000, false, 1},   {600, 1000, false, 1},  {601, 1000, false, 2}, {949, 1000, false, 2},
      {950, 1000, false, 0}, {1000, 1000, false, 0}, {12, 20, false, 1},    {13, 20, false, 2},
      {18, 20, false, 2},    {19, 20, false, 0},     {20, 20, false, 0},    {20, 20, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(density_class(c.nmiss, c.nloci, c.haveprior), c.cls) << c.nmiss << "/" << c.nloci;
}

TEST(GenotypePass, FillFromThePreviousStep) {
  InputRun run;
  run.start("h\n" + std::string("a 1 1 0 1 0\nb 1 2 0 2 0\nc 1 3 0 3 0\nd 1 4 0 4 0\n") +
                "e 1 5 0 5 0\nf 1 6 0 6 0\n",
            "M 1 0 0 20000101\nF 2 0 0 20000101\n", "");
  RunState& rs = run.rs;
  // The previous step: segments 1..4 and 5..6, two haplotypes of 4 alleles each.
  rs.prev.nsegold = 2;
  rs.prev.segstartold(1) = 1;
  rs.prev.seglenold(1) = 4;
  rs.prev.segstartold(2) = 5;
  rs.prev.seglenold(2) = 2;
  rs.prev.hapsold.size({1, 4}, {1, 2}, {1, 2});
  rs.prev.pnthapold.size({1, 2}, {1, 2}, {1, 2});
  const int8_t h1[] = {0, 0, 2, 1}, h2[] = {0, 2, 2, 0};
  for (int i = 1; i <= 4; ++i) {
    rs.prev.hapsold(i, 1, 1) = h1[i - 1];
    rs.prev.hapsold(i, 2, 1) = h2[i - 1];
    rs.prev.hapsold(i, 1, 2) = 2;
  }
  rs.prev.pnthapold(1, 1, 1) = 1;
  rs.prev.pnthapold(2, 1, 1) = 2;
  rs.prev.pnthapold(1, 1, 2) = 1;  // no second haplotype in segment 2: left alone
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"555555", "012555"},  // 0+0, 0+2, 2+2; an unknown allele leaves the locus missing
      {"205555", "202555"},  // observed loci are never changed
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 6; ++i) rs.loc.outgeno(i + 1) = static_cast<int8_t>(c.before[i] - '0');
    fill_from_previous_step(rs.prev, 1, rs.loc.outgeno.data());
    EXPECT_EQ(codes_of(rs.loc.outgeno), c.after) << c.before;
  }
}

TEST(GenotypePass, FillFromThePreviousStepOverLongSegments) {
  // Segments long enough for the blocked fill, with a tail: every combination of genotype code
  // and alleles, against the rule locus by locus.
  constexpr int kLoci = 83;
  std::string map = "h\n";
  for (int i = 1; i <= kLoci; ++i)
    map += "s 1 " + std::to_string(i) + " 0 " + std::to_string(i) + " 0\n";
  InputRun run;
  run.start(map, "M 1 0 0 20000101\n", "");
  RunState& rs = run.rs;
  rs.prev.nsegold = 1;
  rs.prev.segstartold(1) = 1;
  rs.prev.seglenold(1) = kLoci;
  rs.prev.hapsold.size({1, kLoci}, {1, 2}, {1, 1});
  rs.prev.pnthapold.size({1, 2}, {1, 1}, {1, 1});
  rs.prev.pnthapold(1, 1, 1) = 1;
  rs.prev.pnthapold(2, 1, 1) = 2;
  std::mt19937 rng(7);
  const int8_t codes[] = {0, 1, 2, kMissing};
  for (int round = 0; round < 50; ++round) {
    std::string want;
    for (int i = 1; i <= kLoci; ++i) {
      const int8_t g = codes[rng() % 4];
      const int8_t x = static_cast<int8_t>(rng() % 3), y = static_cast<int8_t>(rng() % 3);
      rs.loc.outgeno(i) = g;
      rs.prev.hapsold(i, 1, 1) = x;
      rs.prev.hapsold(i, 2, 1) = y;
      const int8_t r = (g == kMissing && x != 1 && y != 1) ? static_cast<int8_t>((x + y) / 2) : g;
      want += static_cast<char>('0' + r);
    }
    fill_from_previous_step(rs.prev, 1, rs.loc.outgeno.data());
    ASSERT_EQ(codes_of(rs.loc.outgeno), want) << round;
  }
}

// Twenty loci on chip 1, two on chip 2; animal 50 has two records.
class PassOverRecords : public ::testing::Test {
 protected:
  InputRun run;
  void SetUp() override {
    std::string map = "header\n";
    for (int i = 1; i <= 20; ++i)
      map += "s 1 " + std::to_string(i) + " 0 " + std::to_string(i) + " 2 " + std::to_string(i) +
             " " + (i <= 2 ? std::to_string(i) : "0") + "\n";
    run.start(map,
              "M 10 0 0 20240101\nF 20 0 0 20000101\nM 30 0 0 20000101\n"
              "F 50 0 0 20000101\nM 60 0 0 20000101\n",
              genotype_line(10, 1, 20, "01201201" + std::string(12, '9')) +
                  genotype_line(20, 1, 20, "0120120" + std::string(13, '3')) +
                  genotype_line(30, 1, 20, "2" + std::string(19, '4')) +
                  genotype_line(40, 1, 20, std::string(20, '1')) +
                  genotype_line(50, 1, 20, std::string(20, '1')) + genotype_line(50, 2, 2, "00"));
    run.rs.opt.maxhap = 50;
    run.rs.iters = 5;
    run.rs.iter1 = 1;
  }
  void pass(int32_t step, int32_t iter) {
    if (iter == 1) run.begin_step(step, 10);
    run.rs.iter = iter;
    run.rs.nread = run.rs.nhdused = run.rs.nused2 = 0;
    run.rs.an.nobs.fill(0);
    genotype_record_pass(run.rs, run.files, iteration_role(run.rs), MatchMode::early);
    run.files.genotypes.rewind();
  }
};

TEST_F(PassOverRecords, FirstIterationCountsAndClassesEveryRecord) {
  const size_t before = run.mark();
  pass(1, 1);
  const RunState& rs = run.rs;
  const auto lines = run.log_since(before);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), " no pedigree for genotyped animal           40"), 1);
  EXPECT_EQ(rs.nread, 5);
  EXPECT_EQ(rs.nhdused, 2);  // 10 (12 of 20 missing) and the first record of 50
  const std::vector<int32_t> genorec = {1, 2, 3, 5, 0}, density = {1, 2, 0, 2, 0},
                             nobs = {8, 7, 1, 22, 0}, chip = {1, 1, 1, 2, 0};
  for (int32_t a = 1; a <= 5; ++a) {
    EXPECT_EQ(rs.an.genorec(a), genorec[static_cast<size_t>(a - 1)]) << a;
    EXPECT_EQ(rs.an.density(a), density[static_cast<size_t>(a - 1)]) << a;
    EXPECT_EQ(rs.an.nobs(a), nobs[static_cast<size_t>(a - 1)]) << a;
    EXPECT_EQ(rs.an.animchip(a), chip[static_cast<size_t>(a - 1)]) << a;
  }
  EXPECT_EQ(rs.codefreq, (std::array<int64_t, 10>{8, 25, 5, 0, 0, 62, 0, 0, 0, 0}));
  // Locus 1: observed in all five records; only animal 10 is born after curdate.
  EXPECT_EQ(rs.loc.freqn(1), 5);
  EXPECT_EQ(rs.loc.freqsum(1), 0 + 0 + 2 + 1 + 0);
  EXPECT_EQ(rs.loc.obscnt(1), 5);
  EXPECT_EQ(rs.loc.ncur(1), 1);
  EXPECT_EQ(rs.loc.sumcur(2), 1);
  EXPECT_EQ(rs.loc.freqn(20), 1);
  EXPECT_EQ(rs.loc.obscnt(20), 1);
}

TEST_F(PassOverRecords, LaterIterationsAndStepsUseTheClassesOfTheFirst) {
  pass(1, 1);
  const size_t before = run.mark();
  pass(1, 2);
  EXPECT_EQ(run.rs.nused2, 4);  // every record but the low-density one of animal 30
  pass(1, 3);
  EXPECT_EQ(run.rs.nused2, 0);
  EXPECT_EQ(run.rs.nread, 5);
  EXPECT_EQ(run.rs.an.nobs(4), 22);
  EXPECT_EQ(run.rs.codefreq[1], 25);  // counted in the first iteration only
  EXPECT_EQ(run.rs.loc.obscnt(1), 5);
  pass(2, 1);
  EXPECT_EQ(run.rs.loc.obscnt(1), 5);  // step 1 only
  EXPECT_EQ(run.rs.loc.freqn(1), 5);   // cleared by the step, counted again
  // The unknown animal is reported in the first iteration of step 1 only.
  for (const std::string& line : run.log_since(before))
    EXPECT_EQ(line.find("no pedigree"), std::string::npos) << line;
}

}  // namespace
}  // namespace segfill::testing
