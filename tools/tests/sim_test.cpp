// Tests of simulate: reproducible output, the layouts segfill reads, and truth that agrees with
// what was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "sim_lib.hpp"
#include "test_util.hpp"

namespace segfill_tools {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::TempDir;
namespace fs = std::filesystem;

// A field of I10 as the files hold it: right-aligned digits.
bool is_i10(const std::string& f) {
  // The size test comes first, so back() is never called on an empty string. Since the last
  // character is not a blank, the search for the first non-blank always finds one. From there on
  // only digits may follow, so a sign or an inner blank fails: eight blanks and "42" pass, "-42"
  // does not.
  if (f.size() != 10 || f.back() == ' ') return false;
  const std::size_t first = f.find_first_not_of(' ');
  return f.find_first_not_of("0123456789", first) == std::string::npos;
}

// Both vectors use 0-based loci. For a record of chip c, the k-th genotype character (from 0)
// belongs to locus chip_loci[c - 1][k], and chrom at that locus gives its chromosome.
struct MapFile {
  std::vector<int> chrom;                   // per locus
  std::vector<std::vector<int>> chip_loci;  // per chip, loci in marker order
};

// Reads chromosome.data on its own terms and checks that each chip's numbers run 1, 2, 3, ...
MapFile read_map(const fs::path& p) {
  MapFile m;
  const std::vector<std::string> lines = read_lines(p);
  EXPECT_GE(lines.size(), 2u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream ss(lines[i]);
    std::string name;
    long long chrom, within, unused, pos;
    int nchips;
    EXPECT_TRUE(ss >> name >> chrom >> within >> unused >> pos >> nchips) << lines[i];
    // The first locus line fixes the number of chips, and each later line must state the same
    // number.
    if (m.chip_loci.empty()) m.chip_loci.resize(static_cast<std::size_t>(nchips));
    EXPECT_EQ(static_cast<std::size_t>(nchips), m.chip_loci.size());
    for (auto& chip : m.chip_loci) {
      int marker = -1;
      EXPECT_TRUE(ss >> marker);
      // A 0 means that the chip does not carry this locus. Otherwise the locus is appended first
      // and the marker number is then compared with the new size. If a chip carries loci 0 and 2,
      // their lines must show markers 1 and 2, and the line of locus 1 shows 0.
      if (marker == 0) continue;
      chip.push_back(static_cast<int>(i) - 1);
      EXPECT_EQ(marker, static_cast<int>(chip.size())) << "line " << i + 1;
    }
    m.chrom.push_back(static_cast<int>(chrom));
  }
  return m;
}

std::map<std::int32_t, std::string> read_digit_records(const fs::path& p) {
  std::map<std::int32_t, std::string> r;
  for (const std::string& line : read_lines(p)) {
    // Three fields of ten characters and one blank precede the digits, hence offset 31. A repeated
    // id would overwrite its earlier record, which makes the map smaller than the number of
    // records.
    r[std::stoi(line.substr(0, 10))] = line.substr(31);
  }
  return r;
}

// The preset is applied before the seed is set, so the caller's seed holds whatever the preset
// contains. Tests change further fields on the returned copy.
SimParams tiny(std::uint64_t seed = 1) {
  SimParams p;
  EXPECT_TRUE(apply_preset("tiny", p));
  p.seed = seed;
  return p;
}

// The tiny data set with an X, written once without missing calls or errors, so that every
// written genotype must equal the truth.
class ExactTiny : public ::testing::Test {
 protected:
  // Runs once for the whole suite, and the tests only read what it leaves behind. With three
  // chromosomes and x_chrom set, the X is chromosome 3, a number that several tests below state
  // literally. Changing the chromosome count here means changing them too.
  static void SetUpTestSuite() {
    SimParams p = tiny(3);
    p.chromosomes = 3;
    p.x_chrom = true;
    p.missing_rate = 0.0;
    p.error_rate = 0.0;
    dir_ = new TempDir;
    pop_ = new Population(simulate(p));
    write_data_set(*pop_, dir_->path());
  }
  // Deleting the TempDir also removes the written files, so this must wait until the last test of
  // the suite has run.
  static void TearDownTestSuite() {
    delete pop_;
    delete dir_;
  }
  static fs::path file(const char* name) { return dir_->path() / name; }
  static TempDir* dir_;
  static Population* pop_;
};
TempDir* ExactTiny::dir_ = nullptr;
Population* ExactTiny::pop_ = nullptr;

// Two runs with seed 7 are compared file by file, including subdirectories. The file count keeps
// the loop from passing on an empty directory, and the run with seed 8 shows that the seed really
// reaches the genotypes.
TEST(Simulate, SeedFixesEveryByte) {
  TempDir a, b, c;
  write_data_set(simulate(tiny(7)), a.path());
  write_data_set(simulate(tiny(7)), b.path());
  write_data_set(simulate(tiny(8)), c.path());
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(a.path())) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), a.path());
    EXPECT_EQ(read_file(e.path()), read_file(b.path() / rel)) << rel;
    ++files;
  }
  EXPECT_EQ(files, 7);
  EXPECT_NE(read_file(a.path() / "genotypes.txt"), read_file(c.path() / "genotypes.txt"));
}

TEST(Simulate, WithoutTruthTheInputFilesAreTheSameAndAlone) {
  TempDir with, without;
  write_data_set(simulate(tiny(7)), with.path());
  // The target is a subdirectory that does not exist yet, so this call also relies on
  // write_data_set creating its output directory.
  write_data_set(simulate(tiny(7)), without.path() / "data", false);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(without.path() / "data")) {
    names.push_back(e.path().filename().string());
    EXPECT_EQ(read_file(e.path()), read_file(with.path() / e.path().filename()))
        << e.path().filename();
  }
  // Directory iteration has no specified order, so the names are sorted before they are compared
  // with the alphabetical list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chromosome.data", "genotypes.txt", "pedigree.file",
                                             "segfill.options"}));
}

TEST_F(ExactTiny, GenotypeRecordsHaveTheLayoutAndAscendingIds) {
  const MapFile map = read_map(file("chromosome.data"));
  std::set<std::int32_t> genotyped;
  for (const Animal& a : pop_->animals) {
    if (a.chip > 0) genotyped.insert(a.id);
  }
  // Starting at 0 with a strict comparison demands positive ids as well as ascending ones, and
  // rules out duplicates.
  long long last = 0;
  std::set<std::int32_t> seen;
  for (const std::string& line : read_lines(file("genotypes.txt"))) {
    // This must be an ASSERT: the substr calls and line[30] below need a record that reaches past
    // the 31-character prefix.
    ASSERT_GT(line.size(), 31u);
    ASSERT_TRUE(is_i10(line.substr(0, 10)) && is_i10(line.substr(10, 10)) &&
                is_i10(line.substr(20, 10)))
        << line.substr(0, 31);
    EXPECT_EQ(line[30], ' ');
    const long long id = std::stoll(line.substr(0, 10));
    const int chip = std::stoi(line.substr(10, 10));
    const std::size_t count = std::stoul(line.substr(20, 10));
    EXPECT_GT(id, last);
    last = id;
    seen.insert(static_cast<std::int32_t>(id));
    ASSERT_TRUE(chip >= 1 && chip <= 3);
    EXPECT_EQ(count, map.chip_loci[static_cast<std::size_t>(chip) - 1].size());
    EXPECT_EQ(line.size(), 31 + count);
    // The missing code '5' is not accepted here because the fixture simulates with a missing rate
    // of 0.
    EXPECT_EQ(line.find_first_not_of("012", 31), std::string::npos);
  }
  // Comparing whole sets catches a genotyped animal without a record as well as a record for an
  // animal without a chip.
  EXPECT_EQ(seen, genotyped);
}

TEST_F(ExactTiny, ChipMarkersRunPerChipOverOrderedChromosomes) {
  const MapFile map = read_map(file("chromosome.data"));
  ASSERT_EQ(map.chip_loci.size(), 3u);
  EXPECT_EQ(map.chip_loci[0].size(), map.chrom.size());  // chip 1 carries every SNP
  EXPECT_LT(map.chip_loci[2].size(), map.chip_loci[1].size());
  EXPECT_GT(map.chip_loci[2].size(), 0u);
  // Chromosomes stand together in ascending order without gaps, the X last.
  EXPECT_EQ(map.chrom.front(), 1);
  // Steps of 0 or 1, together with a first value of 1 and a last value of 3, prove that
  // chromosomes 1, 2 and 3 all occur and that none is split.
  for (std::size_t l = 1; l < map.chrom.size(); ++l) {
    EXPECT_TRUE(map.chrom[l] == map.chrom[l - 1] || map.chrom[l] == map.chrom[l - 1] + 1);
  }
  EXPECT_EQ(map.chrom.back(), 3);
}

TEST_F(ExactTiny, WrittenGenotypesEqualTheTruthThroughTheChipMaps) {
  const MapFile map = read_map(file("chromosome.data"));
  const auto truth = read_digit_records(file("truth/genotypes.txt"));
  ASSERT_EQ(truth.size(), pop_->animals.size());
  int records = 0;
  for (const std::string& line : read_lines(file("genotypes.txt"))) {
    const std::int32_t id = std::stoi(line.substr(0, 10));
    const auto& loci = map.chip_loci[static_cast<std::size_t>(std::stoi(line.substr(10, 10))) - 1];
    const std::string& t = truth.at(id);
    // Records are indexed by marker, the truth by locus, and loci translates between them. If a
    // chip's third marker is locus 7, line[33] must equal t[7].
    for (std::size_t k = 0; k < loci.size(); ++k) {
      ASSERT_EQ(line[31 + k], t[static_cast<std::size_t>(loci[k])])
          << "animal " << id << " marker " << k + 1;
    }
    ++records;
  }
  EXPECT_GT(records, 0);
  // The truth's haplotype pairs add up to its genotypes.
  for (const std::string& line : read_lines(file("truth/haplotypes.txt"))) {
    const std::string& g = truth.at(std::stoi(line.substr(0, 10)));
    for (std::size_t l = 0; l < g.size(); ++l) {
      // Each locus takes two characters, '1' or '2', and the genotype counts the '2's. Locus 3
      // stands at offsets 37 and 38; a pair "12" there gives 0 + 1, so the genotype must be '1'.
      ASSERT_EQ(g[l] - '0', (line[31 + 2 * l] - '1') + (line[32 + 2 * l] - '1'));
    }
  }
}

// The file is read top to bottom while seen collects the animals so far. Looking up a parent in
// seen therefore tests the order of the lines, and the stored sex and birth date allow the other
// parent checks without a second pass.
TEST_F(ExactTiny, PedigreeListsParentsFirstWithPlausibleDates) {
  std::map<std::int32_t, std::pair<char, int>> seen;  // id -> sex, birth
  int old = 0;
  int recent = 0;
  int founders = 0;
  for (const std::string& line : read_lines(file("pedigree.file"))) {
    std::istringstream ss(line);
    char sex;
    long long id, sire, dam;
    int birth;
    ASSERT_TRUE(ss >> sex >> id >> sire >> dam >> birth) << line;
    EXPECT_TRUE(sex == 'M' || sex == 'F');
    EXPECT_TRUE(id > 0 && id <= INT32_MAX);
    EXPECT_EQ(seen.count(static_cast<std::int32_t>(id)), 0u) << "duplicate " << id;
    // Dates are integers of the form yyyymmdd: 20240315 / 100 % 100 gives month 3, and 20240315 %
    // 100 gives day 15. This form also lets plain integer comparison order the births.
    const int month = birth / 100 % 100;
    const int day = birth % 100;
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 28) << birth;
    EXPECT_TRUE((sire == 0) == (dam == 0)) << line;
    if (sire == 0) {
      ++founders;
    } else {
      // Checked with ASSERT before the lookups below, because operator[] on a map would silently
      // insert an empty entry for an unknown parent.
      ASSERT_TRUE(seen.count(static_cast<std::int32_t>(sire)) &&
                  seen.count(static_cast<std::int32_t>(dam)))
          << "parents after progeny: " << line;
      EXPECT_EQ(seen[static_cast<std::int32_t>(sire)].first, 'M');
      EXPECT_EQ(seen[static_cast<std::int32_t>(dam)].first, 'F');
      EXPECT_LT(seen[static_cast<std::int32_t>(sire)].second, birth);
      EXPECT_LT(seen[static_cast<std::int32_t>(dam)].second, birth);
    }
    old += birth < 19900101;
    recent += birth >= 20220101 && birth <= 20261231;
    seen[static_cast<std::int32_t>(id)] = {sex, birth};
  }
  EXPECT_EQ(seen.size(), pop_->animals.size());
  EXPECT_GT(founders, 0);
  EXPECT_GT(old, 0);
  EXPECT_GT(recent, 0);
  EXPECT_NE(pop_->animals.size() % 17, 0u);
}

TEST_F(ExactTiny, HaplotypesAreInheritedAndMalesAreHemizygousOnTheX) {
  const Population& pop = *pop_;
  const auto truth = read_digit_records(file("truth/genotypes.txt"));
  int male_x_loci = 0;
  for (std::size_t a = 0; a < pop.animals.size(); ++a) {
    const Animal& x = pop.animals[a];
    const int ai = static_cast<int>(a);
    for (int l = 0; l < pop.map.loci(); ++l) {
      const bool on_x = pop.map.on_x(l);
      if (on_x && x.sex == 'M') {
        // A male's single X is stored on both sides, so his genotype there can only be 0 or 2.
        ASSERT_EQ(pop.haps.allele(ai, 0, l), pop.haps.allele(ai, 1, l));
        const char g = truth.at(x.id)[static_cast<std::size_t>(l)];
        ASSERT_TRUE(g == '0' || g == '2') << "male " << x.id << " locus " << l + 1;
        ++male_x_loci;
      }
      // In the population, sire and dam are indexes into animals, with a negative value for
      // founders; the pedigree file uses ids and 0 instead.
      if (x.sire < 0) continue;
      // Each side carries an allele of the parent it came from.
      const int mat = pop.haps.allele(ai, 1, l);
      EXPECT_TRUE(mat == pop.haps.allele(x.dam, 0, l) || mat == pop.haps.allele(x.dam, 1, l));
      if (on_x && x.sex == 'F') {
        // A daughter gets her sire's only X whole.
        ASSERT_EQ(pop.haps.allele(ai, 0, l), pop.haps.allele(x.sire, 1, l));
      } else if (!on_x) {
        // Side 0 comes from the sire and side 1 from the dam. For a male on the X this check is
        // left out, because his side 0 merely repeats the maternal allele.
        const int pat = pop.haps.allele(ai, 0, l);
        EXPECT_TRUE(pat == pop.haps.allele(x.sire, 0, l) || pat == pop.haps.allele(x.sire, 1, l));
      }
    }
  }
  EXPECT_GT(male_x_loci, 0);
  // Male records on the X hold homozygous calls only.
  const MapFile map = read_map(file("chromosome.data"));
  std::map<std::int32_t, char> sex;
  for (const Animal& a : pop.animals) sex[a.id] = a.sex;
  for (const std::string& line : read_lines(file("genotypes.txt"))) {
    const std::int32_t id = std::stoi(line.substr(0, 10));
    if (sex[id] != 'M') continue;
    const auto& loci = map.chip_loci[static_cast<std::size_t>(std::stoi(line.substr(10, 10))) - 1];
    for (std::size_t k = 0; k < loci.size(); ++k) {
      if (map.chrom[static_cast<std::size_t>(loci[k])] == 3) {
        EXPECT_NE(line[31 + k], '1');
      }
    }
  }
}

TEST_F(ExactTiny, OptionFileHasTenIntegersTwoTextLinesAndTheErrorRate) {
  const std::vector<std::string> lines = read_lines(file("segfill.options"));
  ASSERT_EQ(lines.size(), 4u);
  std::istringstream ss(lines[0]);
  std::vector<int> v;
  for (int x; ss >> x;) v.push_back(x);
  // The loop stops at the first failed read. End of input shows that the line held nothing but
  // integers; a stray word would also stop it, but without reaching the end.
  EXPECT_TRUE(ss.eof());
  ASSERT_EQ(v.size(), 10u);
  const int iters = v[0], xchrom = v[1], maxlen = v[2], minlen = v[3], steps = v[4], maxhap = v[5];
  EXPECT_GE(iters, 3);
  EXPECT_EQ(xchrom, 3);  // the X is the last chromosome
  EXPECT_TRUE(minlen >= 1 && minlen < maxlen && maxlen <= 150) << maxlen << " " << minlen;
  EXPECT_GE(steps, 2);
  EXPECT_GE(maxhap, 2 * 40);
  EXPECT_EQ(v[6], 1);  // hapout: haplotypes.txt is written
  EXPECT_GE(v[7], 1);  // genout: genotypes.filled is written
  const double errate = std::stod(lines[3]);
  // The option must be above 0 even though this data set was simulated with an error rate of 0.
  EXPECT_TRUE(errate > 0.0 && errate <= 0.01);
}

TEST(Simulate, SnpsSegregateAndLinkageDisequilibriumFallsWithDistance) {
  SimParams p = tiny(5);
  p.animals = 200;
  p.generations = 2;  // mostly founders: nearly unrelated haplotypes
  p.chromosomes = 1;
  p.snps_per_chrom = 300;
  p.morgans = 1.0;
  const Population pop = simulate(p);
  std::vector<int> founders;
  for (std::size_t a = 0; a < pop.animals.size(); ++a) {
    if (pop.animals[a].sire < 0) founders.push_back(static_cast<int>(a));
  }
  const double haps = 2.0 * static_cast<double>(founders.size());
  // Frequency of allele 1 among the founders, with two haplotypes each. Only founders count, since
  // descendants would repeat their haplotypes.
  auto freq = [&](int l) {
    int c = 0;
    for (int a : founders) c += pop.haps.allele(a, 0, l) + pop.haps.allele(a, 1, l);
    return c / haps;
  };
  int low_maf = 0;
  // Adds 1 for each locus whose rarer allele stays below 2 percent. With 300 loci the integer
  // limit is 15, so at most 14 may do so.
  for (int l = 0; l < pop.map.loci(); ++l) low_maf += std::min(freq(l), 1 - freq(l)) < 0.02;
  EXPECT_LT(low_maf, pop.map.loci() / 20);

  // Averages the squared correlation r2 between loci that lie distance positions apart. pij is the
  // share of haplotypes with allele 1 at both loci. With pi = pj = pij = 0.5 the difference pij -
  // pi * pj is 0.25, its square and den are both 0.0625, and r2 is 1; with pij = 0.25 it is 0.
  auto mean_r2 = [&](int distance) {
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i + distance < pop.map.loci(); ++i) {
      const int j = i + distance;
      double pi = freq(i), pj = freq(j), pij = 0;
      for (int a : founders) {
        for (int s = 0; s < 2; ++s) pij += pop.haps.allele(a, s, i) * pop.haps.allele(a, s, j);
      }
      pij /= haps;
      const double den = pi * (1 - pi) * pj * (1 - pj);
      // A locus with only one allele among the founders makes den 0. Such pairs are left out of
      // both the sum and the count.
      if (den <= 0) continue;
      sum += (pij - pi * pj) * (pij - pi * pj) / den;
      ++pairs;
    }
    return sum / pairs;
  };
  const double near = mean_r2(1);   // about 0.3 cM
  const double far = mean_r2(150);  // about 50 cM
  EXPECT_GT(near, 0.3);
  EXPECT_GT(near, 4 * far) << near << " vs " << far;
}

TEST(Simulate, ChipSharesMissingCallsAndErrorsFollowTheParameters) {
  SimParams p = tiny(11);
  p.animals = 400;
  p.x_chrom = true;
  p.hd_share = 0.3;
  p.md_share = 0.4;
  p.ld_share = 0.1;
  p.missing_rate = 0.05;
  p.error_rate = 0.04;
  const Population pop = simulate(p);
  const int n = static_cast<int>(pop.animals.size());
  int chips[4] = {0, 0, 0, 0};
  int untyped_sires = 0;
  std::set<int> sires;
  for (const Animal& a : pop.animals) {
    if (a.sire >= 0) sires.insert(a.sire);
  }
  // sires is a set, so a sire with many progeny counts once.
  for (int s : sires) untyped_sires += pop.animals[static_cast<std::size_t>(s)].chip == 0;
  for (const Animal& a : pop.animals) ++chips[a.chip];
  // Shares of the 400 animals: 0.3 gives 120, 0.4 gives 160 and 0.1 gives 40. The remaining n -
  // 320 have chip 0.
  EXPECT_EQ(chips[1], 120);
  EXPECT_EQ(chips[2], 160);
  EXPECT_EQ(chips[3], 40);
  EXPECT_EQ(chips[0], n - 320);
  EXPECT_GE(untyped_sires, 1);  // a few sires are not genotyped
  EXPECT_LT(untyped_sires, static_cast<int>(sires.size()));

  long long calls = 0, missing = 0, wrong = 0;
  for (int a = 0; a < n; ++a) {
    const Animal& x = pop.animals[static_cast<std::size_t>(a)];
    if (x.chip == 0) continue;
    const auto& loci = pop.map.chip_loci[static_cast<std::size_t>(x.chip) - 1];
    const std::string& obs = pop.observed[static_cast<std::size_t>(a)];
    ASSERT_EQ(obs.size(), loci.size());
    for (std::size_t k = 0; k < loci.size(); ++k) {
      ++calls;
      if (obs[k] == '5') {
        ++missing;
        continue;
      }
      ASSERT_TRUE(obs[k] >= '0' && obs[k] <= '2');
      const int g = obs[k] - '0';
      // Genotypes are compared through loci[k], because observed is indexed by marker and
      // genotype() by locus.
      if (g != pop.genotype(a, loci[k])) ++wrong;
      // An erroneous call for a male on the X must still be homozygous, so it may turn 0 into 2
      // but not into 1.
      if (x.sex == 'M' && pop.map.on_x(loci[k])) {
        EXPECT_NE(g, 1);
      }
    }
  }
  // Both shares are taken over all calls, missing ones included. Should errors strike only the 95
  // percent that are called, the second share would be about 0.038, well within the tolerance.
  EXPECT_NEAR(static_cast<double>(missing) / calls, 0.05, 0.01);
  EXPECT_NEAR(static_cast<double>(wrong) / calls, 0.04, 0.01);
}

TEST(SimArgs, FlagsOverrideThePresetWhereverItStands) {
  // --animals stands before --preset and must survive it, so the preset cannot simply be applied
  // when it is met. The list also mixes the two ways to give a value, "--flag value" and
  // "--flag=value".
  const SimArgs a = parse_sim_args({"--animals", "99", "--preset", "small", "--out", "d", "--x",
                                    "--error-rate=0.01", "--seed", "42"});
  ASSERT_EQ(a.error, "");
  EXPECT_EQ(a.params.animals, 99);
  EXPECT_EQ(a.params.chromosomes, 3);  // from the preset
  EXPECT_TRUE(a.params.x_chrom);
  EXPECT_EQ(a.params.error_rate, 0.01);
  EXPECT_EQ(a.params.seed, 42u);
  EXPECT_EQ(a.out, "d");
  EXPECT_TRUE(a.truth);
  EXPECT_FALSE(parse_sim_args({"--out", "d", "--no-truth"}).truth);
  EXPECT_TRUE(parse_sim_args({"--help"}).help);
}

TEST(SimArgs, BadCommandLinesNameTheirFault) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--out", "d", "--bogus"}, "unknown flag '--bogus'"},
      {{"--out", "d", "--animals"}, "--animals needs a value"},
      {{"--out", "d", "--animals", "12x"}, "bad value '12x' for --animals"},
      {{"--out", "d", "--missing-rate", "lots"}, "bad value 'lots' for --missing-rate"},
      {{"--out", "d", "--preset", "huge"}, "unknown preset 'huge'"},
      {{"--preset", "tiny"}, "--out DIR is required"},
      {{"--out", "d", "--hd-share", "0.6", "--md-share", "0.5"}, "add up to more than 1"},
      {{"--out", "d", "--generations", "1"}, "--generations"},
      {{"--out", "d", "--snps-per-chrom", "5"}, "--snps-per-chrom"},
      {{"--out", "d", "--x=1"}, "--x takes no value"},
      {{"--out", "d", "--no-truth=yes"}, "--no-truth takes no value"},
  };
  for (const auto& c : cases) {
    const SimArgs a = parse_sim_args(c.args);
    // The message is searched as a substring, so a case may state just the part that matters, such
    // as the flag's name. For the shares, 0.6 + 0.5 = 1.1 exceeds 1 although each value alone is
    // below it.
    EXPECT_NE(a.error.find(c.message), std::string::npos) << "got: " << a.error;
  }
}

}  // namespace
}  // namespace segfill_tools
