// The phasing loops on a run state filled by hand: candidate slots, the X rule, inheritance
// codes, which pairs are stored, the ungenotyped animals of a later step, and overflow.
#include "phasing/phasing_loops.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "phasing/parallel.hpp"
#include "tests/hand_built_segments.hpp"

namespace segfill {
namespace {

std::string code_text(Code2 c) { return std::string(c.data(), 2); }

// Genotyped animal a, whose genotype is in outgeno, in every segment with candidates from its
// relatives, as the record pass phases a record.
void phaseped(RunState& rs, int32_t a, MatchMode mode) {
  prepare_phasing_scratch(rs);
  const ParentsTyped typed = parents_typed(rs, a);
  int8_t* geno = rs.loc.outgeno.data();
  parallel_for(team_size(rs), 1, rs.seg.nseg, [&](long s, int t) {
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    if (phase_record_segment(rs, a, mode, s, geno, typed, scratch) == MatchResult::overflow)
      record_overflow(scratch, 0, s);
  });
  stop_on_overflow(rs);
}

// Ungenotyped animal a, whose genotype in outgeno was rebuilt from the previous step, in every
// segment against the library alone, as pedigree pass 1 phases an animal.
void phaselib(RunState& rs, int32_t a, MatchMode mode) {
  prepare_phasing_scratch(rs);
  int8_t* geno = rs.loc.outgeno.data();
  parallel_for(team_size(rs), 1, rs.seg.nseg, [&](long s, int t) {
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    if (!phase_library_segment(rs, a, mode, s, geno, scratch)) record_overflow(scratch, 0, s);
  });
  stop_on_overflow(rs);
}

// A run state with nped animals (hash slot k holds animal k) and segments of the given lengths
// on chromosome 1, except those from x_first on, which lie on chromosome 2, the X.
class Phasing : public ::testing::Test {
 protected:
  void build(int32_t nped, const std::vector<int32_t>& seglens, int32_t maxhap,
             int32_t x_first = 0) {
    testing::set_map_of_segments(rs, seglens, x_first);
    rs.an.maxped = rs.an.nped = nped;
    rs.an.hashsize = 2 * nped;
    size_animal_and_locus_tables(rs);
    for (int32_t k = 1; k <= nped; ++k) rs.an.hashped(k) = k;
    rs.an.sex.fill('F');
    testing::lay_out_segments(rs, seglens, x_first);
    rs.opt.maxhap = maxhap;
    rs.opt.errate = 0.0f;
    size_step_tables(rs);
    clear_step_tables(rs);
    rs.early = 0;
    rs.step = 1;
  }
  // Appends a haplotype (digit string) to segment s's library.
  int32_t add_hap(long s, const std::string& alleles, int32_t count = 1) {
    const int32_t h = ++rs.st.nhaps(s);
    for (size_t i = 0; i < alleles.size(); ++i)
      set_hap_allele(rs.st, static_cast<long>(i) + 1, h, s, static_cast<int8_t>(alleles[i] - '0'));
    rs.st.hapcount(h, s) = count;
    return h;
  }
  void set_pair(int32_t a, long s, int32_t h1, int32_t h2) {
    rs.st.pnthap(1, a, s) = h1;
    rs.st.pnthap(2, a, s) = h2;
  }
  HapPair pair(int32_t a, long s) const { return {rs.st.pnthap(1, a, s), rs.st.pnthap(2, a, s)}; }
  // The animal's genotype over all loci as a digit string.
  void set_geno(const std::string& g) {
    for (size_t i = 0; i < g.size(); ++i)
      rs.loc.outgeno(static_cast<long>(i) + 1) = static_cast<int8_t>(g[i] - '0');
  }
  void phase(int32_t a, const std::string& g) {
    set_geno(g);
    phaseped(rs, a, rs.early == 1 ? MatchMode::early : MatchMode::pedigree);
  }
  Phasing() { testing::use_runtime_team(rs); }
  RunState rs;
};

TEST_F(Phasing, ParentSlotsFallBackOnAncestorsWhereTheNearerHaplotypeIsMissing) {
  // Animals: 1 the parent q, 2 q's sire, 3 q's dam, 4 q's sire's sire, 5 q's sire's dam.
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> pairs;  // per animal 1..5
    std::vector<int32_t> parents_of;          // sire and dam of animals 1, 2 (0 = none)
    int b;
    std::vector<int32_t> slots;  // slots b+1..b+8
  } cases[] = {
      {"q's side 1 missing: its sire's side 1, and for its sire's missing side 2 the sire's dam",
       {{0, 7}, {3, 0}, {0, 0}, {0, 0}, {5, 9}},
       {2, 0, 0, 5},
       0,
       {3, 0, 5, 9, 7, 0, 0, 0}},
      {"q with both haplotypes: one number per side",
       {{1, 2}, {3, 4}, {5, 6}, {0, 0}, {0, 0}},
       {2, 3, 4, 5},
       8,
       {1, 0, 0, 0, 2, 0, 0, 0}},
      {"q with none: both haplotypes of its sire and of its dam",
       {{0, 0}, {11, 12}, {13, 14}, {0, 0}, {0, 0}},
       {2, 3, 0, 0},
       0,
       {11, 0, 12, 0, 13, 0, 14, 0}},
      {"q with none and both grandparents' haplotypes missing: the great-grandparents'",
       {{0, 0}, {0, 0}, {0, 0}, {21, 22}, {23, 24}},
       {2, 0, 4, 5},
       8,
       {21, 22, 23, 24, 0, 0, 0, 0}},
      {"q with none and no parents",
       {{0, 0}, {3, 4}, {0, 0}, {0, 0}, {0, 0}},
       {0, 0, 0, 0},
       0,
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    build(5, {2}, 40);
    for (int32_t a = 1; a <= 5; ++a)
      set_pair(a, 1, c.pairs[static_cast<size_t>(a - 1)][0],
               c.pairs[static_cast<size_t>(a - 1)][1]);
    rs.an.parents(1, 1) = c.parents_of[0];
    rs.an.parents(2, 1) = c.parents_of[1];
    rs.an.parents(1, 2) = c.parents_of[2];
    rs.an.parents(2, 2) = c.parents_of[3];
    CandidateList cand{};
    fill_parent_slots(rs, 1, 1, c.b, cand);
    const std::vector<int32_t> got(cand.begin() + 1 + c.b, cand.begin() + 9 + c.b);
    EXPECT_EQ(got, c.slots) << c.name;
    for (int u = 1; u <= 16; ++u) {
      if (u <= c.b || u > c.b + 8) {
        EXPECT_EQ(cand[static_cast<size_t>(u)], 0) << c.name;
      }
    }
  }
}

// Animals 1 (sire, genotyped), 2 (dam, not genotyped), 3 (a son), 4 (a daughter); two
// segments of two loci. In each segment the sire carries 00 and 02, the dam 22 and 20, and a
// genotype 11 fits the pair (00, 22) whichever parent's haplotype is tried first.
class ParentSides : public Phasing {
 protected:
  void build_family(int32_t x_first) {
    build(4, {2, 2}, 10, x_first);
    for (long s = 1; s <= 2; ++s) {
      add_hap(s, "00");
      add_hap(s, "22");
      add_hap(s, "02");
      add_hap(s, "20");
      set_pair(1, s, 1, 3);
      set_pair(2, s, 2, 4);
    }
    rs.an.genorec(1) = 1;
    rs.an.sex(3) = 'M';
    for (int32_t a : {3, 4}) {
      rs.an.parents(1, a) = 1;
      rs.an.parents(2, a) = 2;
    }
  }
};

TEST_F(ParentSides, MalesTakeBothSidesFromTheDamOnXSegmentsOnly) {
  struct Case {
    const char* name;
    int32_t x_first;  // first X segment, 0: a map without an X chromosome
    HapPair son_seg2;
    const char* son_codes_seg2;
  } cases[] = {
      // The dam's 22 is tried first, then the library gives 00.
      {"segment 2 on the X", 2, {2, 1}, "p m "},
      {"no X chromosome, Xseg on segment 2", 0, {1, 2}, " 0m "},
  };
  for (const Case& c : cases) {
    build_family(c.x_first);
    if (c.x_first == 0) rs.seg.Xseg = 2;  // as when every segment is one locus long
    phase(3, "1111");
    phase(4, "1111");
    EXPECT_EQ(pair(3, 1), (HapPair{1, 2})) << c.name;
    EXPECT_EQ(pair(3, 2), c.son_seg2) << c.name;
    EXPECT_EQ(pair(4, 1), (HapPair{1, 2})) << c.name;
    EXPECT_EQ(pair(4, 2), (HapPair{1, 2})) << c.name;
    EXPECT_EQ(code_text(rs.st.hapinh(1, 3, 1)) + code_text(rs.st.hapinh(2, 3, 1)), " 0m ");
    EXPECT_EQ(code_text(rs.st.hapinh(1, 3, 2)) + code_text(rs.st.hapinh(2, 3, 2)), c.son_codes_seg2)
        << c.name;
    EXPECT_EQ(code_text(rs.st.hapinh(1, 4, 2)) + code_text(rs.st.hapinh(2, 4, 2)), " 0m ");
  }
}

TEST_F(ParentSides, EarlyIterationsSetCodesAndCountsButStoreNoPair) {
  build_family(2);
  rs.early = 1;
  phase(4, "1111");
  EXPECT_EQ(pair(4, 1), (HapPair{0, 0}));
  EXPECT_EQ(code_text(rs.st.hapinh(1, 4, 1)) + code_text(rs.st.hapinh(2, 4, 1)), " 0m ");
  // Mode 1 searches the library only: 00 then 22.
  EXPECT_EQ(rs.st.hapcount(1, 1), 2);
  EXPECT_EQ(rs.st.hapcount(2, 1), 2);
}

TEST_F(Phasing, StoredPairKeepsItsOrderOnlyWhenFoundReversed) {
  // Genotype 11 on the library (00, 22) without candidates gives (1, 2).
  struct Case {
    HapPair before, after;
  } cases[] = {
      {{2, 1}, {2, 1}}, {{1, 2}, {1, 2}}, {{5, 6}, {1, 2}}, {{0, 0}, {1, 2}}, {{1, 1}, {1, 2}}};
  for (const Case& c : cases) {
    build(1, {2}, 10);
    add_hap(1, "00");
    add_hap(1, "22");
    set_pair(1, 1, c.before[0], c.before[1]);
    rs.st.hapinh(1, 1, 1) = code("??");
    phase(1, "11");
    EXPECT_EQ(pair(1, 1), c.after) << c.before[0] << c.before[1];
    // Sides without a parent keep their codes.
    EXPECT_EQ(code_text(rs.st.hapinh(1, 1, 1)), "??");
    EXPECT_EQ(code_text(rs.st.hapinh(2, 1, 1)), ". ");
  }
}

TEST_F(Phasing, PhaselibSkipsAllMissingSegmentsAndStoresOnlyDistinctPairs) {
  build(1, {2, 2, 2}, 10);
  for (long s = 1; s <= 3; ++s) {
    add_hap(s, "00");
    add_hap(s, "22");
    set_pair(1, s, 7, 8);
  }
  set_geno(
      "55"
      "15"
      "00");
  phaselib(rs, 1, MatchMode::pedigree);
  // Segment 1: no call, the library untouched.
  EXPECT_EQ(pair(1, 1), (HapPair{7, 8}));
  EXPECT_EQ(rs.st.hapcount(1, 1) + rs.st.hapcount(2, 1), 2);
  EXPECT_EQ(rs.st.nhaps(1), 2);
  // Segment 2: one filled locus is enough to be matched.
  EXPECT_EQ(pair(1, 2), (HapPair{1, 2}));
  // Segment 3: the same haplotype twice leaves the pair as it was.
  EXPECT_EQ(pair(1, 3), (HapPair{7, 8}));
  EXPECT_EQ(rs.st.hapcount(1, 3), 3);
}

TEST_F(Phasing, UngenotypedAnimalsOfALaterStepAreRebuiltFromThePreviousStep) {
  // Previous step: one segment of 4 loci with haplotypes 0022 and 0202; animal 1 carried both.
  struct Case {
    const char* name;
    int32_t step;
    bool haveprior;
    int32_t genorec;
    bool phased;
  } cases[] = {
      {"step 2, ungenotyped", 2, false, 0, true},
      {"step 1", 1, false, 0, false},
      {"prior files", 2, true, 0, false},
      {"genotyped", 2, false, 3, false},
  };
  for (const Case& c : cases) {
    build(1, {2, 2}, 10);
    add_hap(1, "00");
    add_hap(1, "02");
    add_hap(2, "02");
    add_hap(2, "22");
    rs.prev.nsegold = 1;
    rs.prev.segstartold(1) = 1;
    rs.prev.seglenold(1) = 4;
    rs.prev.hapsold.size({1, 4}, {1, 10}, {1, 1});
    rs.prev.pnthapold.size({1, 2}, {1, 1}, {1, 1});
    const char* old[2] = {"0022", "0202"};
    for (int h = 1; h <= 2; ++h)
      for (long i = 1; i <= 4; ++i)
        rs.prev.hapsold(i, h, 1) = static_cast<int8_t>(old[h - 1][i - 1] - '0');
    rs.prev.pnthapold(1, 1, 1) = 1;
    rs.prev.pnthapold(2, 1, 1) = 2;
    rs.step = c.step;
    rs.haveprior = c.haveprior;
    rs.an.genorec(1) = c.genorec;
    phase_ungenotyped_from_previous_step(rs, step_role(rs), MatchMode::pedigree);
    // The rebuilt genotype 0112 is (00, 02) in segment 1 and (02, 22) in segment 2.
    const HapPair want = c.phased ? HapPair{1, 2} : HapPair{0, 0};
    EXPECT_EQ(pair(1, 1), want) << c.name;
    EXPECT_EQ(pair(1, 2), want) << c.name;
    EXPECT_EQ(rs.st.hapcount(1, 1), c.phased ? 2 : 1) << c.name;
  }
}

// Segments 2 and 3 of three overflow a library of one haplotype.
TEST_F(Phasing, OverflowIsReportedOnceForTheLowestSegmentAfterTheLoop) {
  const std::string log_name =
      (std::filesystem::temp_directory_path() / ("segfill_overflow_" + std::to_string(::getpid())))
          .string();
  OutFile log;
  for (int threads : {1, 3}) {
    rs.nthreads = threads;
    build(1, {2, 2, 2}, 1);
    for (long s = 1; s <= 3; ++s) add_hap(s, "00");
    std::filesystem::remove(log_name);
    log.open(log_name);
    int status = -1;
    try {
      phase(1,
            "00"
            "22"
            "22");
    } catch (const RunError& e) {
      status = e.status;
      write_stop_lines(log, e);  // as the driver does
    }
    log.close();
    EXPECT_EQ(status, 100) << threads;
    std::ifstream in(log_name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              " \n More haplotypes than maxhap =            1  in segment            2\n"
              " Increase maxhap in segfill.options\n")
        << threads;
    // Every segment was handled; the full libraries gained nothing.
    EXPECT_EQ(pair(1, 1), (HapPair{1, 1})) << threads;
    EXPECT_EQ(pair(1, 2), (HapPair{0, 0})) << threads;
    EXPECT_EQ(rs.st.nhaps(2), 1) << threads;
    EXPECT_EQ(rs.st.nhaps(3), 1) << threads;
  }
  std::filesystem::remove(log_name);
}

// Pedigree pass 1 phases the animals in order, each thread on its own segments without a join
// per animal: at any team size it stops at the first overflowing animal (its lowest segment),
// though a later animal overflows in a lower segment, and leaves the animals before it phased.
TEST_F(Phasing, PedigreePassOneStopsAtTheFirstOverflowingAnimalAtAnyTeamSize) {
  for (int threads : {1, 2, 3, 4, 15}) {
    rs.nthreads = threads;
    // Animals 2..5 ungenotyped; three segments of two loci, each library full with "00".
    build(5, {2, 2, 2}, 1);
    for (long s = 1; s <= 3; ++s) add_hap(s, "00");
    rs.an.genorec(1) = 1;
    rs.prev.nsegold = 1;
    rs.prev.segstartold(1) = 1;
    rs.prev.seglenold(1) = 6;
    rs.prev.hapsold.size({1, 6}, {1, 10}, {1, 1});
    rs.prev.pnthapold.size({1, 2}, {1, 5}, {1, 1});
    const char* old[4] = {"000000", "000000", "000022", "220000"};
    for (int h = 1; h <= 4; ++h)
      for (long i = 1; i <= 6; ++i)
        rs.prev.hapsold(i, h, 1) = static_cast<int8_t>(old[h - 1][i - 1] - '0');
    // Animal 2 is homozygous everywhere, 3 has no previous pair, 4 is heterozygous in segment 3
    // only, 5 in segment 1 only.
    const int32_t pairs[5][2] = {{0, 0}, {1, 2}, {0, 0}, {1, 3}, {1, 4}};
    for (int32_t a = 1; a <= 5; ++a) {
      rs.prev.pnthapold(1, a, 1) = pairs[a - 1][0];
      rs.prev.pnthapold(2, a, 1) = pairs[a - 1][1];
    }
    rs.step = 2;
    int status = -1;
    std::vector<std::string> lines;
    try {
      phase_ungenotyped_from_previous_step(rs, step_role(rs), MatchMode::pedigree);
    } catch (const RunError& e) {
      status = e.status;
      lines = e.log_lines;
    }
    EXPECT_EQ(status, 100) << threads;
    ASSERT_EQ(lines.size(), 3u) << threads;
    EXPECT_NE(lines[1].find("in segment            3"), std::string::npos) << lines[1];
    for (long s = 1; s <= 3; ++s) {
      EXPECT_EQ(rs.st.nhaps(s), 1) << threads;            // full libraries gained nothing
      EXPECT_EQ(pair(2, s), (HapPair{0, 0})) << threads;  // homozygous: no pair stored
    }
  }
}

}  // namespace
}  // namespace segfill
