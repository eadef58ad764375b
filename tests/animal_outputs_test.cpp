// The last step's per-animal outputs: the accuracy estimate and distribution, the read-back of
// genotypes.txt, the created and recoded genotypes, haplotypes.txt, hap.inherit, hap.filled and
// do_not_distrib, on run states built by hand.
#include "app/animal_outputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "io/digit_record.hpp"
#include "io/genotype_rematch.hpp"
#include "io/hap_inherit_records.hpp"
#include "io/haplotypes_txt.hpp"
#include "phasing/accuracy.hpp"
#include "phasing/imputed_genotype.hpp"
#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// Accuracy estimate and distribution decision

TEST(Accuracy, EstimatesOfTheWorkedCases) {
  // 2.5e9 * 120 / 3e9 = 100, a round term that keeps the cases below easy to check by hand.
  const double xoexp = genome_length_term(2'500'000'000);
  EXPECT_NEAR(xoexp, 100.0, 1e-4);
  struct Case {
    int32_t nobs, nloci, nhd, ngprog, filled;
    float want, tolerance;
    bool passes;
  } cases[] = {
      // Every locus observed: 0.9998 whatever the reference.
      {50000, 50000, 0, 0, 50000, 0.9998f, 1e-7f, true},
      {50000, 50000, 1000, 7, 50000, 0.9998f, 1e-7f, true},
      {5000, 50000, 1000, 0, 50000, 0.94032f, 2e-5f, true},
      {5000, 50000, 0, 0, 50000, 0.09998f, 1e-7f, false},
      // No observed locus: the progeny formula.
      {0, 1000, 500, 3, 941, 0.70575f, 1e-6f, true},
      {0, 1000, 500, 3, 940, 0.705f, 1e-6f, false},
      {0, 1000, 500, 2, 1000, 0.6666667f, 1e-6f, false},
      {0, 1000, 500, 0, 1000, 0.0f, 0.0f, false},
  };
  // Third row by hand: 1000 / 1050 = 0.95238, times 5000 is 4761.9, over 5000 + 100 is 0.93371,
  // and (0.9998 * 5000 + 0.93371 * 45000) / 50000 = 0.94032. With no reference the second term
  // vanishes and 0.09998 is left. The progeny rows are n / (n + 1) * filled / nloci: 3 / 4 * 0.941
  // = 0.70575 passes and 3 / 4 * 0.940 = 0.705 does not, so a single filled locus decides.
  for (const Case& c : cases) {
    const float corr2 = accuracy_estimate(c.nobs, c.nloci, c.nhd, xoexp, c.ngprog, c.filled);
    EXPECT_NEAR(corr2, c.want, c.tolerance) << c.nobs << " " << c.nhd << " " << c.filled;
    EXPECT_EQ(passes_threshold(corr2), c.passes) << corr2;
  }
}

TEST(Accuracy, OperationsAreSingleExceptTheOneQuotientInDouble) {
  // The estimate rebuilt step by step with the stated precisions, on values where a different
  // order or precision shows in the last bits.
  const double xoexp = genome_length_term(2'345'678'901);
  // The product is taken in single precision and the division in double. EXPECT_EQ makes a
  // different rounding fail.
  EXPECT_EQ(xoexp, static_cast<double>(static_cast<float>(2'345'678'901) * 120.0f) / 3.0e9);
  const int32_t nobs = 7777, nloci = 54321, nhd = 333;
  const float r = 333.0f / (50.0f + 333.0f);
  const float t = 7777.0f * r;
  // The one quotient in double; it is rounded back to single before it is weighted by the
  // unobserved loci below.
  const double u = static_cast<double>(t) / (7777.0 + xoexp);
  const float want =
      (0.9998f * 7777.0f + static_cast<float>(u) * static_cast<float>(nloci - nobs)) / 54321.0f;
  EXPECT_EQ(accuracy_estimate(nobs, nloci, nhd, xoexp, 0, 0), want);
  // No loci at all gives 0 / 0, and the estimate is NaN rather than some number that might pass.
  // The threshold test below shows that NaN does not pass.
  EXPECT_TRUE(std::isnan(accuracy_estimate(0, 0, 1, xoexp, 1, 0)));
}

// The constant and the literal 0.7056f are neighbouring floats, so these checks pin both the exact
// value of the constant and the strict comparison: the constant itself fails and the next float up
// passes.
TEST(Accuracy, ThresholdIsStrictlyAboveTheSingleProductOfPointEightyFour) {
  EXPECT_EQ(kDistributionThreshold, 0.70559996f);
  EXPECT_FALSE(passes_threshold(0.70559996f));
  EXPECT_TRUE(passes_threshold(0.7056f));
  EXPECT_EQ(std::nextafter(0.70559996f, 1.0f), 0.7056f);
  EXPECT_FALSE(passes_threshold(std::nanf("")));
}

TEST(Accuracy, DistributionByGenotypeSexAndDamout) {
  // A genotyped animal needs nothing but a passing estimate, whatever its sex letter or damout,
  // and is poor when it fails. An ungenotyped one also needs damout of at least 1 for 'F' or 2 for
  // 'M'; lower-case letters do not qualify. The male flag marks a passing ungenotyped 'M' even
  // when damout keeps it from being distributed.
  struct Case {
    bool passes, genotyped;
    char sex;
    int32_t damout;
    bool distrib, male, poor;
  } cases[] = {
      {true, true, 'M', 0, true, false, false},   {true, true, 'x', 0, true, false, false},
      {false, true, 'F', 2, false, false, true},  {true, false, 'F', 0, false, false, false},
      {true, false, 'F', 1, true, false, false},  {true, false, 'F', 2, true, false, false},
      {true, false, 'M', 0, false, true, false},  {true, false, 'M', 1, false, true, false},
      {true, false, 'M', 2, true, true, false},   {true, false, 'f', 2, false, false, false},
      {true, false, 'm', 2, false, false, false}, {false, false, 'M', 2, false, false, false},
  };
  for (const Case& c : cases) {
    // 0.9 and 0.5 stand for any estimate on either side of the threshold of about 0.7056.
    const Distribution d =
        distribution_decision(c.passes ? 0.9f : 0.5f, c.genotyped, c.sex, c.damout);
    EXPECT_EQ(d.distrib, c.distrib) << c.genotyped << c.sex << c.damout;
    EXPECT_EQ(d.male, c.male) << c.genotyped << c.sex << c.damout;
    EXPECT_EQ(d.poor, c.poor) << c.genotyped << c.sex << c.damout;
  }
}

// ---------------------------------------------------------------------------------------------
// A small run at its last step

// Six SNPs, three on each of two chromosomes; chip 1 carries all, chip 2 loci 1, 3, 5.
constexpr const char* kSixSnps =
    "name chrom number unused location chips\n"
    "a 1 1 0 1000 2 1 1\n"
    "b 1 2 0 2000 2 2 0\n"
    "c 1 3 0 3000 2 3 2\n"
    "d 2 1 0 1000 2 4 0\n"
    "e 2 2 0 2000 2 5 3\n"
    "f 2 3 0 3000 2 6 0\n";

// Lines come out in the order given, not by ID, so a test can check that the outputs are sorted by
// ID. The fields after the ID are the same for all animals.
std::string pedigree_of(const std::vector<std::pair<char, int32_t>>& animals) {
  std::string s;
  for (const auto& [sex, id] : animals)
    s += std::string(1, sex) + " " + std::to_string(id) + " 0 0 20200101\n";
  return s;
}

struct LastStep : InputRun {
  // The map, a pedigree and genotypes.txt; one step of maxlen 3 (one segment per chromosome).
  void setup(const std::string& pedigree, const std::string& genotypes, int32_t xchrom = 0,
             int32_t maxlen = 3, const std::string& map = kSixSnps) {
    rs.opt.XChrom = xchrom;
    rs.opt.maxhap = 8;
    rs.steps = 1;
    rs.opt.genout = 1;
    rs.opt.hapout = 1;
    rs.opt.listout = 1;
    rs.opt.damout = 0;
    start(map, pedigree, genotypes);
    set_constants_and_legend(rs, files.hap_inherit);
    begin_step(1, maxlen);
    rs.loc.afreq.fill(0.5f);
    for (const char* name : {"hap.Xseg", "hap.filled", "do_not_distrib", "hap.inherit",
                             "genotypes.filled", "haplotypes.txt", "hap.found"})
      dir.put(name, "old\n");
    Files& f = files;
    f.xseg.open(dir.file("hap.Xseg"));
    f.hap_filled.open(dir.file("hap.filled"));
    f.do_not_distrib.open(dir.file("do_not_distrib"));
    f.hap_inherit.open(dir.file("hap.inherit"));
    f.genotypes_filled.open(dir.file("genotypes.filled"));
    f.haplotypes.open(dir.file("haplotypes.txt"));
    f.hap_found.open(dir.file("hap.found"));
  }
  int32_t animal(int32_t id) { return find_animal(rs, id); }
  // Haplotype h of segment s from its allele digits.
  void hap(long s, int32_t h, const std::string& alleles) {
    for (size_t i = 0; i < alleles.size(); ++i)
      set_hap_allele(rs.st, static_cast<long>(i) + 1, h, s, static_cast<int8_t>(alleles[i] - '0'));
    rs.st.nhaps(s) = std::max(rs.st.nhaps(s), h);
  }
  // Animal id's pair in every segment.
  void pair(int32_t id, int32_t h1, int32_t h2) {
    for (long s = 1; s <= rs.seg.nseg; ++s) {
      rs.st.pnthap(1, animal(id), s) = h1;
      rs.st.pnthap(2, animal(id), s) = h2;
    }
  }
  // A genotyped animal whose every locus counts as observed (estimate 0.9998).
  void genotyped(int32_t id, int32_t chip = 1) {
    const int32_t a = animal(id);
    rs.an.genorec(a) = ++rs.nread;
    rs.an.nobs(a) = rs.map.nloci;
    rs.an.density(a) = 1;
    rs.an.animchip(a) = chip;
  }
  void run() {
    write_animal_outputs(rs, files, step_role(rs));
    Files& f = files;
    for (OutFile* o : {&f.xseg, &f.hap_filled, &f.do_not_distrib, &f.hap_inherit,
                       &f.genotypes_filled, &f.haplotypes, &f.hap_found})
      o->flush();
  }
  std::vector<std::string> file(const std::string& name) {
    return lines_of(dir.get(partial_name(name)));
  }
  // The genotype digits of each genotypes.filled record.
  std::vector<std::string> genotypes() {
    std::vector<std::string> v;
    for (const std::string& l : file("genotypes.filled")) v.push_back(l.substr(31));
    return v;
  }
};

// An animal's two haplotypes in locus order.
struct Sides {
  std::vector<int8_t> side1, side2;
};
Sides sides_of(const RunState& rs, int32_t a) {
  Sides x{std::vector<int8_t>(static_cast<size_t>(rs.map.nloci)),
          std::vector<int8_t>(static_cast<size_t>(rs.map.nloci))};
  // Both buffers need nloci entries, because the haplotypes of all segments are laid end to end in
  // locus order.
  gather_haplotypes(rs, a, x.side1.data(), x.side2.data());
  return x;
}
// The same inputs as the writer's count: the known alleles of both sides, then the animal's
// genotyped state, density and observed loci.
int32_t filled_of(const RunState& rs, int32_t a) {
  const Sides x = sides_of(rs, a);
  return filled_count(known_alleles(x.side1.data(), x.side2.data(), rs.map.nloci),
                      rs.an.genorec(a) >= 1, rs.an.density(a), rs.an.nobs(a));
}

TEST(LastStepRun, WritesEveryFileOfADistributedGenotypedAnimal) {
  LastStep t;
  // Pedigree order 30, 10, 20: the outputs follow the IDs.
  t.setup(pedigree_of({{'F', 30}, {'M', 10}, {'F', 20}}),
          genotype_line(10, 1, 6, "022122") + genotype_line(30, 2, 3, "215"));
  t.hap(1, 1, "000");
  t.hap(1, 2, "221");
  t.hap(2, 1, "020");
  t.hap(2, 2, "222");
  t.pair(10, 1, 2);
  t.pair(30, 2, 2);
  t.genotyped(10);
  t.genotyped(30, 2);
  t.rs.an.nobs(t.animal(30)) = 2;
  t.rs.an.density(t.animal(30)) = 0;
  t.rs.nref = 4;
  t.run();
  EXPECT_EQ(t.file("hap.Xseg"),
            (std::vector<std::string>{"           4  high-density genotypes in reference",
                                      "           6  segment where X-specific loci begin"}));
  // Animal 30: 2 observed of 6, reference 4, xoexp 120 * 4002 / 3e9: far below the threshold.
  const auto poor = t.file("do_not_distrib");
  ASSERT_EQ(poor.size(), 1u);
  EXPECT_EQ(poor[0].substr(0, 47), "        30    2       0           2           5");
  EXPECT_EQ(
      t.file("hap.filled"),
      (std::vector<std::string>{"                   total     markers   total SNP",
                                "    animal  chip  progeny    observed    filled  corr2(est,true)",
                                "        10    1       0           6           6  0.9998"}));
  // Created 0/2 0/2 0/1 | 0/2 2/2 0/2 -> 1 1 3 | 1 2 1; the record observes 0 2 2 1 2 2.
  EXPECT_EQ(t.file("genotypes.filled"),
            std::vector<std::string>{"        10         1         6 022122"});
  // Side 1: 0 0 0 | 0 2 0, side 2: 2 2 ? | 2 2 2; a genotyped animal's unknown is the pair 1 2.
  EXPECT_EQ(t.file("haplotypes.txt"),
            std::vector<std::string>{"        10         1         6 121212122212"});
  const auto inherit = t.file("hap.inherit");
  ASSERT_EQ(inherit.size(), 4u);  // the legend was not written here
  EXPECT_EQ(inherit[0], "        10   1 1  . ");
  EXPECT_EQ(inherit[3], "        10   2 2  . ");
  EXPECT_EQ(t.file("hap.found"), std::vector<std::string>{});  // no ungenotyped animal
  const auto log = t.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "        10  022122"), log.end());
  EXPECT_EQ(log.back(), "           2  genotype records rematched to output");
  EXPECT_EQ(t.rs.nrec, 1);
  EXPECT_EQ(t.rs.npoor, 1);
  EXPECT_EQ(t.rs.codefreq[0] + t.rs.codefreq[1] + t.rs.codefreq[2], 6);
}

TEST(LastStepRun, FilledCountHalvesTheKnownAllelesAndHighDensityKeepsItsObserved) {
  LastStep t;
  t.setup(pedigree_of({{'F', 10}}), "");
  t.hap(1, 1, "012");
  t.hap(1, 2, "222");
  t.hap(2, 1, "111");
  t.hap(2, 2, "221");
  const int32_t a = t.animal(10);
  for (int32_t p = 1; p <= 2; ++p)
    for (long s = 1; s <= 2; ++s) t.rs.st.pnthap(p, a, s) = s == 1 ? p : 3 - p;
  // Known alleles: 2 + 3 in segment 1, 2 + 0 in segment 2: 7, rounded down to 3.
  EXPECT_EQ(filled_of(t.rs, a), 3);
  struct Case {
    const char* name;
    int32_t genorec, density, nobs;
    int32_t filled;
  } cases[] = {
      {"ungenotyped: the halved count", 0, 0, 5, 3},
      {"genotyped, density class 2: the halved count", 1, 2, 5, 3},
      {"high density: its observed loci", 1, 1, 5, 5},
      {"high density observing fewer: the halved count", 1, 1, 2, 3},
  };
  for (const Case& c : cases) {
    t.rs.an.genorec(a) = c.genorec;
    t.rs.an.density(a) = c.density;
    t.rs.an.nobs(a) = c.nobs;
    EXPECT_EQ(filled_of(t.rs, a), c.filled) << c.name;
  }
}

// The rematch: pedigree IDs, genotypes.txt IDs, the IDs whose records are matched, and whether
// the closing line asks for sorting.
TEST(LastStepRun, RematchReadsForwardToEachAnimalsRecord) {
  // A closing line that asks for sorting goes with more pedigree records counted in nread than
  // were matched: records 3, 3, 7 give nread 3 against 2 matches, while an ID outside the pedigree
  // adds to neither.
  struct Case {
    std::vector<int32_t> pedigree, records;
    std::vector<int32_t> matched;
    bool asks_for_sorting;
  } cases[] = {
      {{3, 7}, {3, 7}, {3, 7}, false},
      // 5 is not in the pedigree: dropped, and 7 still finds its record.
      {{3, 7}, {3, 5, 7}, {3, 7}, false},
      {{3, 6, 7}, {3, 5, 7}, {3, 7}, false},
      // A second record of 3 is dropped on the way to 7; it counts in nread.
      {{3, 7}, {3, 3, 7}, {3, 7}, true},
      // Records before the first animal and after the last.
      {{4, 9}, {1, 2, 4, 12, 13}, {4}, false},
      // An animal without a record between two with records.
      {{2, 5, 8}, {2, 8}, {2, 8}, false},
      {{2, 5}, {}, {}, false},
      // An animal with an ID below 1 reads no record; its record is dropped for the next animal.
      {{-4, 3}, {-4, 3}, {3}, true},
  };
  for (const Case& c : cases) {
    LastStep t;
    std::vector<std::pair<char, int32_t>> ped;
    for (int32_t id : c.pedigree) ped.push_back({'F', id});
    std::string geno;
    // Chip 2 observes loci 1, 3 and 5. Over the created 000000 a matched record shows as 202020,
    // so the written digits tell whether the animal got its record.
    for (int32_t id : c.records) geno += genotype_line(id, 2, 3, "222");
    t.setup(pedigree_of(ped), geno);
    t.hap(1, 1, "000");
    t.hap(2, 1, "000");
    for (int32_t id : c.pedigree) {
      t.pair(id, 1, 1);
      t.genotyped(id);
    }
    // nread counts the records of pedigree animals, as the last iteration matched them.
    t.rs.nread = 0;
    // The comparison adds 1 for a record whose ID is in the pedigree and 0 otherwise.
    for (int32_t id : c.records) t.rs.nread += t.animal(id) != 0;
    t.run();
    std::vector<int32_t> matched;
    const auto records = t.file("genotypes.filled");
    // An animal without a match is still distributed, with its created genotype, so there is one
    // record per pedigree animal.
    ASSERT_EQ(records.size(), c.pedigree.size());
    for (const std::string& l : records)
      if (l.substr(31) == "202020")
        matched.push_back(std::stoi(l.substr(0, 10)));
      else
        EXPECT_EQ(l.substr(31), "000000");
    EXPECT_EQ(matched, c.matched);
    EXPECT_EQ(t.rs.nmatch, static_cast<int32_t>(c.matched.size()));
    const auto log = t.log();
    // The wording is the one sign of a mismatch here; the run still ends normally and writes its
    // files.
    EXPECT_EQ(log.back().ends_with(" genotype records expected - MUST SORT BY ID"),
              c.asks_for_sorting);
  }
}

TEST(LastStepRun, AnimalsThatAreNotDistributedStillTakeTheirRecord) {
  LastStep t;
  t.setup(pedigree_of({{'F', 3}, {'F', 7}}),
          genotype_line(3, 2, 3, "222") + genotype_line(7, 2, 3, "222"));
  t.hap(1, 1, "000");
  t.hap(2, 1, "000");
  t.pair(7, 1, 1);
  t.genotyped(3);
  t.genotyped(7);
  // No observed locus switches to the progeny formula, and with no informative progeny that gives
  // 0.
  t.rs.an.nobs(t.animal(3)) = 0;  // estimate 0: not distributed
  t.run();
  EXPECT_EQ(t.genotypes(), std::vector<std::string>{"202020"});
  // Both records count as matched although one animal is written: the reading goes on for an
  // animal that is kept back.
  EXPECT_EQ(t.rs.nmatch, 2);
  // Animal 3 is listed here because it is genotyped and fails; an ungenotyped animal that fails is
  // not listed.
  EXPECT_EQ(t.file("do_not_distrib").size(), 1u);
  EXPECT_EQ(t.log().back(), "           2  genotype records rematched to output");
}

TEST(LastStepRun, MalesKeepOnlyHomozygousCodesOnTheX) {
  LastStep t;
  // Chromosome 2 is the X. Male 10's record observes a heterozygous call at locus 5.
  t.setup(pedigree_of({{'M', 10}, {'F', 20}, {'M', 30}}),
          genotype_line(10, 2, 3, "551") + genotype_line(20, 2, 3, "555") +
              genotype_line(30, 2, 3, "555"),
          2);
  t.hap(1, 1, "021");
  t.hap(1, 2, "222");
  t.hap(2, 1, "021");
  t.hap(2, 2, "222");
  t.pair(10, 1, 2);
  t.pair(20, 1, 2);
  // One side missing makes all codes 5, on chromosome 1 as well as on the X.
  t.pair(30, 1, 0);
  for (int32_t id : {10, 20, 30}) t.genotyped(id);
  t.run();
  // Created 1 2 4 on either chromosome; on the X the male keeps only the 2 and his observed 1.
  EXPECT_EQ(t.genotypes(), (std::vector<std::string>{"124515", "124124", "555555"}));
}

TEST(LastStepRun, WithoutAnXChromosomeTheXRuleTouchesNothing) {
  LastStep t;
  // One locus per segment: Xseg is nloci, the last segment, but no X is there.
  t.setup(pedigree_of({{'M', 10}}), genotype_line(10, 2, 3, "555"), 0, 1);
  // Haplotypes 0 and 2 make each created code a 1, the kind the X rule would turn into 5.
  for (long s = 1; s <= 6; ++s) {
    t.hap(s, 1, "0");
    t.hap(s, 2, "2");
  }
  t.pair(10, 1, 2);
  t.genotyped(10);
  t.run();
  // Were Xseg alone taken as the start of an X, the male's last digit would be 5 instead of 1.
  EXPECT_EQ(t.rs.seg.Xseg, 6);
  EXPECT_EQ(t.genotypes(), std::vector<std::string>{"111111"});
}

TEST(LastStepRun, GenoutRecodingsAndTheirCounts) {
  struct Case {
    int32_t genout;
    const char* written;
    int32_t missing;  // misscnt summed over the loci
  } cases[] = {
      {1, "012345", 1},
      {5, "012555", 3},
      // afreq 0.5: 3 -> 1, 4 -> 2, 5 -> 1.
      {2, "012121", 0},
  };
  // The pairs are chosen to create each code once: 0/0, 0/2 and 2/2 give 0, 1 and 2 in segment 1,
  // and 0/unknown, 2/unknown and unknown/unknown give 3, 4 and 5 in segment 2. The record is all
  // missing, so nothing is laid over them.
  for (const Case& c : cases) {
    LastStep t;
    t.setup(pedigree_of({{'F', 10}}), genotype_line(10, 2, 3, "555"));
    t.rs.opt.genout = c.genout;
    t.hap(1, 1, "002");
    t.hap(1, 2, "022");
    t.hap(2, 1, "021");
    t.hap(2, 2, "111");
    t.pair(10, 1, 2);
    t.genotyped(10);
    t.run();
    EXPECT_EQ(t.genotypes(), std::vector<std::string>{c.written}) << c.genout;
    // The counts are those before the recoding.
    for (int g = 0; g <= 5; ++g) EXPECT_EQ(t.rs.codefreq[static_cast<size_t>(g)], 1) << g;
    int32_t missing = 0;
    // Unlike codefreq, this count sees the recoded genotype: genout 5 turns 3 and 4 into missing
    // and counts three, and genout 2 fills the missing code and counts none.
    for (int32_t j = 1; j <= 6; ++j) missing += t.rs.loc.misscnt(j);
    EXPECT_EQ(missing, c.missing) << c.genout;
  }
}

TEST(LastStepRun, UngenotypedAnimalsPassByTheirProgenyAndAreDistributedBySex) {
  LastStep t;
  t.setup(pedigree_of({{'F', 10}, {'M', 20}, {'F', 30}}), "");
  t.rs.opt.damout = 1;
  t.hap(1, 1, "022");
  t.hap(2, 1, "202");
  t.pair(10, 1, 0);  // 6 known alleles of 12: filled 3, estimate 0.375
  t.pair(20, 1, 1);  // every allele known: filled 6, estimate 0.75
  t.pair(30, 1, 1);
  t.rs.an.ngprog(t.animal(10)) = 3;
  t.rs.an.ngprog(t.animal(20)) = 3;
  t.rs.an.ngprog(t.animal(30)) = 2;  // at most 0.6667
  t.run();
  // Nothing distributed: the male passes but needs damout 2; no ungenotyped animal is poor.
  EXPECT_EQ(t.rs.nrec, 0);
  EXPECT_EQ(t.rs.nmale, 1);
  EXPECT_EQ(t.rs.npoor, 0);
  // Opened and written nothing: empty, not the earlier run's lines.
  EXPECT_EQ(t.file("do_not_distrib"), std::vector<std::string>{});
  EXPECT_EQ(t.file("genotypes.filled"), std::vector<std::string>{});
  EXPECT_EQ(t.file("hap.filled").size(), 2u);
}

TEST(LastStepRun, DistributedUngenotypedFemale) {
  // The third and sixth values sit on the 0.66666 bound and one float above it, so a comparison
  // that is not strict, or is made in another precision, shows in the digits.
  const float afreq[] = {0.7f, 0.5f, 0.66666f, 0.33333f, 0.2f, std::nextafter(0.66666f, 1.0f)};
  LastStep u;
  u.setup(pedigree_of({{'F', 10}}), "");
  u.rs.opt.damout = 1;
  u.hap(1, 1, "022");
  u.hap(2, 1, "202");
  u.hap(1, 2, "222");
  u.hap(2, 2, "221");
  u.pair(10, 1, 2);
  // The known alleles are 3 + 3 + 3 + 2 = 11, so 5 loci count as filled, and 100 / 101 * 5 / 6 =
  // 0.825 passes.
  u.rs.an.ngprog(u.animal(10)) = 100;
  for (int32_t j = 1; j <= 6; ++j) u.rs.loc.afreq(j) = afreq[j - 1];
  u.run();
  ASSERT_EQ(u.rs.nrec, 1);
  EXPECT_EQ(u.rs.nimp, 1);
  // Chip 0; codes 1 2 2 | 2 1 4; at locus 6 side 2 is unknown and afreq is above 0.66666.
  EXPECT_EQ(u.file("genotypes.filled"),
            std::vector<std::string>{"        10         0         6 122214"});
  EXPECT_EQ(u.file("haplotypes.txt"),
            std::vector<std::string>{"        10         1         6 122222221222"});
  // Its haplotype numbers go to hap.found and into the counts of the listing.
  EXPECT_EQ(u.file("hap.found"), (std::vector<std::string>{"        10 1  1     2    1 1",
                                                           "        10 2  1     2    2 2"}));
  // Haplotype 1 in segment 1 and haplotype 2 in segment 2 are counted once, for the single animal
  // that carries them.
  EXPECT_EQ(u.rs.st.hapcount(1, 1), 1);
  EXPECT_EQ(u.rs.st.hapcount(2, 2), 1);
  // The half-known code 4 at locus 6 is not missing; missimp counts code 5.
  int32_t missimp = 0;
  for (int32_t j = 1; j <= 6; ++j) missimp += u.rs.loc.missimp(j);
  EXPECT_EQ(missimp, 0);
}

// The genotype code of two allele indexes (0 and 2 known, 1 unknown, 5 no haplotype), written
// out as a table so that the vector code is checked against something it does not share.
int32_t genotype_code_table(int8_t first, int8_t second) {
  constexpr int32_t rows[6][6] = {{0, 3, 1, 5, 5, 5}, {3, 5, 4, 5, 5, 5}, {1, 4, 2, 5, 5, 5},
                                  {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}};
  return rows[first][second];
}

TEST(HaplotypesTxt, SidesWithoutAHaplotypeFollowTheUnknownAlleleRows) {
  const float afreq[] = {0.7f, 0.5f, 0.66666f, 0.33333f, 0.2f, std::nextafter(0.66666f, 1.0f)};
  LastStep t;
  t.setup(pedigree_of({{'F', 10}, {'F', 20}}), genotype_line(20, 2, 3, "555"));
  t.rs.opt.damout = 1;
  t.hap(1, 1, "012");
  t.hap(2, 1, "210");
  t.pair(10, 1, 0);
  t.pair(20, 1, 0);
  t.genotyped(20);
  for (int32_t j = 1; j <= 6; ++j) t.rs.loc.afreq(j) = afreq[j - 1];
  // One table serves both animals; the flag passed to build_haplotype_line says whether the animal
  // is genotyped.
  UnknownAlleleDigits unknown = unknown_allele_digits(t.rs.loc.afreq, 6);
  // Two digits per locus, side 1 before side 2, for six loci.
  std::vector<int8_t> line(12);
  Sides x = sides_of(t.rs, t.animal(10));
  build_haplotype_line(x.side1.data(), x.side2.data(), false, unknown, 6, line.data());
  std::string digits;
  for (int8_t d : line) digits += static_cast<char>('0' + d);
  // Side 1: 0 ? 2 | 2 ? 0, its unknowns at afreq 0.5 and 0.2; side 2 by afreq at every locus.
  EXPECT_EQ(digits,
            "12"
            "12"
            "22"
            "22"
            "11"
            "12");
  // The haplotypes are the same as those of animal 10, so any difference comes from the flag
  // alone. Afreq no longer matters: an unknown is 1 on side 1 and 2 on side 2, which changes locus
  // 5 from 11 to 12.
  x = sides_of(t.rs, t.animal(20));
  build_haplotype_line(x.side1.data(), x.side2.data(), true, unknown, 6, line.data());
  digits.clear();
  for (int8_t d : line) digits += static_cast<char>('0' + d);
  EXPECT_EQ(digits,
            "12"
            "12"
            "22"
            "22"
            "12"
            "12");
}

TEST(LastStepRun, LongInheritanceRecordsGoOnInFurtherLines) {
  LastStep t;
  t.setup(pedigree_of({{'F', 10}}), "", 0, 1);
  std::string line;
  t.rs.st.hapinh(1, t.animal(10), 2) = code(" 1");
  write_hap_inherit_records(t.rs, t.files.hap_inherit, t.animal(10), line, 2);
  t.files.hap_inherit.flush();
  const auto lines = t.file("hap.inherit");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "        10   1 1  .  1");
  EXPECT_EQ(lines[1], ". ");
  EXPECT_EQ(lines[2], "        10   1 2  . . ");
}

// Long segments on two chromosomes, the second the X, with random alleles: every per-locus
// routine against the tables it stands for, locus by locus.
TEST(LastStepRun, PerLocusRoutinesAgreeWithTheirTablesOnLongSegments) {
  std::string map = "name chrom number unused location chips\n";
  for (int c = 1; c <= 2; ++c)
    for (int k = 1; k <= 77; ++k)
      map += "s " + std::to_string(c) + " " + std::to_string(k) + " 0 " + std::to_string(100 * k) +
             " 0\n";
  LastStep t;
  t.setup(pedigree_of({{'M', 10}, {'F', 20}, {'F', 30}}), "", 2, 40, map);
  RunState& rs = t.rs;
  ASSERT_EQ(rs.seg.nseg, 4);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> allele(0, 2), pick(1, 4), freq(0, 99);
  for (long s = 1; s <= rs.seg.nseg; ++s)
    for (int32_t h = 1; h <= 4; ++h) {
      std::string alleles;
      for (long i = 1; i <= rs.seg.maxlen; ++i) alleles += static_cast<char>('0' + allele(rng));
      t.hap(s, h, alleles);
    }
  for (int32_t id : {10, 20, 30})
    for (long s = 1; s <= rs.seg.nseg; ++s)
      for (int32_t p = 1; p <= 2; ++p) rs.st.pnthap(p, t.animal(id), s) = pick(rng);
  rs.st.pnthap(2, t.animal(30), 3) = 0;
  for (int32_t j = 1; j <= rs.map.nloci; ++j) rs.loc.afreq(j) = static_cast<float>(freq(rng)) / 99;
  const long nloci = rs.map.nloci;
  const UnknownAlleleDigits unknown = unknown_allele_digits(rs.loc.afreq, rs.map.nloci);
  for (int32_t id : {10, 20, 30}) {
    const int32_t a = t.animal(id);
    const bool genotyped = id == 20;
    std::vector<int8_t> g(static_cast<size_t>(nloci)), line(2 * static_cast<size_t>(nloci));
    const Sides x = sides_of(rs, a);
    create_genotype(x.side1.data(), x.side2.data(), nloci, id == 10 ? first_x_locus(rs) : nloci,
                    g.data());
    build_haplotype_line(x.side1.data(), x.side2.data(), genotyped, unknown, nloci, line.data());
    int64_t known = 0;
    for (long s = 1; s <= rs.seg.nseg; ++s)
      for (long i = 1; i <= rs.seg.seglen(s); ++i) {
        const long j = rs.seg.segstart(s) + i - 1;
        int8_t allele_of[3];
        for (int32_t p = 1; p <= 2; ++p) {
          const int32_t h = rs.st.pnthap(p, a, s);
          allele_of[p] = h >= 1 ? rs.st.haps(i, h, s) : 5;
          known += h >= 1 && allele_of[p] != 1;
          const int8_t want = allele_of[p] == 0 ? 1
                              : allele_of[p] == 2
                                  ? 2
                                  : unknown_allele_digit(p, genotyped, rs.loc.afreq(j));
          EXPECT_EQ(line[static_cast<size_t>(2 * (j - 1) + p - 1)], want)
              << id << " " << j << " " << p;
        }
        int32_t code = genotype_code_table(allele_of[1], allele_of[2]);
        if (id == 10 && s >= rs.seg.Xseg && code != 0 && code != 2) code = 5;
        EXPECT_EQ(g[static_cast<size_t>(j - 1)], code) << id << " " << j;
      }
    EXPECT_EQ(filled_of(rs, a), known / 2);
    // Counts and the overlay, against plain loops.
    std::array<int64_t, 10> codefreq{}, want_freq{};
    count_codes(g.data(), nloci, codefreq);
    for (int8_t c : g) ++want_freq[static_cast<size_t>(c)];
    EXPECT_EQ(codefreq, want_freq);
    rs.loc.misscnt.fill(0);
    rs.loc.missimp.fill(0);
    count_missing(g.data(), nloci, !genotyped, rs.loc.misscnt, rs.loc.missimp);
    std::vector<int8_t> observed(static_cast<size_t>(nloci));
    for (int8_t& m : observed) m = static_cast<int8_t>(pick(rng) + 1);  // 2..5
    std::vector<int8_t> over = g;
    overlay_observed(observed.data(), over.data(), nloci);
    for (long j = 1; j <= nloci; ++j) {
      const int8_t c = g[static_cast<size_t>(j - 1)];
      EXPECT_EQ(rs.loc.misscnt(j), c == 5 ? 1 : 0) << j;
      EXPECT_EQ(rs.loc.missimp(j), c == 5 && !genotyped ? 1 : 0) << j;
      const int8_t m = observed[static_cast<size_t>(j - 1)];
      EXPECT_EQ(over[static_cast<size_t>(j - 1)], m <= 2 ? m : c) << j;
    }
  }
}

TEST(HaplotypesTxt, UnknownAlleleDigitTable) {
  // For an ungenotyped animal, afreq above 0.66666 makes both sides 2, below 0.33333 makes both 1,
  // and anything between, the bounds included, gives 1 on side 1 and 2 on side 2. A genotyped
  // animal gets that last pair at any frequency.
  struct Case {
    float afreq;
    bool genotyped;
    int8_t side1, side2;
  } cases[] = {
      {0.9f, true, 1, 2},
      {0.1f, true, 1, 2},
      {std::nextafter(0.66666f, 1.0f), false, 2, 2},
      {0.66666f, false, 1, 2},
      {0.5f, false, 1, 2},
      {0.33333f, false, 1, 2},
      {std::nextafter(0.33333f, 0.0f), false, 1, 1},
      // The best call's own thresholds are not these.
      {0.6667f, false, 2, 2},
      {0.3333f, false, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unknown_allele_digit(1, c.genotyped, c.afreq), c.side1) << c.afreq;
    EXPECT_EQ(unknown_allele_digit(2, c.genotyped, c.afreq), c.side2) << c.afreq;
  }
}

TEST(ImputedGenotype, BestCallOfGenout2) {
  // Code 5 becomes 2 above 0.6666, 0 below 0.3333 and 1 from bound to bound. Codes 3 and 4 have
  // one known allele, 0 or 2, and the unknown one counts as 2 from 0.5 on: 3 becomes 0 or 1, and 4
  // becomes 1 or 2. Codes 0 and 2 pass through whatever the frequency.
  struct Case {
    int8_t code;
    float afreq;
    int8_t want;
  } cases[] = {
      {5, 0.5f, 1},
      {5, 0.7f, 2},
      {5, 0.2f, 0},
      {5, 0.6666f, 1},
      {5, std::nextafter(0.6666f, 1.0f), 2},
      {5, 0.3333f, 1},
      {5, std::nextafter(0.3333f, 0.0f), 0},
      {3, 0.5f, 1},
      {3, 0.49f, 0},
      {4, 0.2f, 1},
      {4, 0.5f, 2},
      {0, 0.9f, 0},
      {2, 0.1f, 2},
  };
  // Without the int cast the int8_t code would be printed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(best_call(c.code, c.afreq), c.want) << int(c.code) << " " << c.afreq;
}

TEST(DigitRecord, LongRecordsStartTheLayoutAgain) {
  InputRun t;
  OutFile out;
  out.open(t.dir.file("out"));
  std::string line;
  const int8_t codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
  write_digit_record(out, line, 42, 1, 11, codes, 11, 4);
  write_digit_record(out, line, 43, 1, 6, codes, 6, 4);
  write_digit_record(out, line, 44, 0, 0, codes, 0, 4);
  out.close();
  EXPECT_EQ(lines_of(t.dir.get("out")),
            (std::vector<std::string>{"        42         1        11 1234",
                                      "         5         6         7 8901",
                                      "        43         1         6 1234", "         5         6",
                                      "        44         0         0"}));
}

}  // namespace
}  // namespace segfill::testing
