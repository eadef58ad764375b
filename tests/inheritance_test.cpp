// Inheritance codes of one animal against its parents, segment by segment: codes, the order of
// the pair, crossover walks and their fills, one-SNP corrections, ambiguity, progeny slots, the
// son's X in his dam's slots, and the base-frequency sums.
#include "phasing/inheritance.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/pedigree_fixture.hpp"

namespace segfill::testing {
namespace {

// One segment of 8 loci. Haplotypes 3/4 and 10 alternate so that no side used below looks like
// a crossover between them; 7 is 1 then 2 with a switch at position 6; 5 and 9 differ from 1 at
// one locus; 8 differs from 2 at the last.
const std::vector<std::string> kLibrary = {"00000000", "22222222", "02020202", "20202020",
                                           "00000020", "00220022", "01011221", "22222220",
                                           "00000002", "22002200", "02020200"};

// Lets a whole crossover record be checked in one expectation. endloc is the last locus that shows
// the parent's haplotype before the switch and beginloc the first that shows the one after it;
// pnthap1 and pnthap2 are those two haplotypes in that order.
bool operator==(const CrossOver& x, const CrossOver& y) {
  return x.animkey == y.animkey && x.pntkey == y.pntkey && x.segment == y.segment &&
         x.endloc == y.endloc && x.beginloc == y.beginloc && x.new_hap == y.new_hap &&
         x.pnthap1 == y.pnthap1 && x.pnthap2 == y.pnthap2;
}

// Gives each case a new trio, since inherit_segment may reorder the child's pair, fill haplotypes
// and change slots, which would leak into the next case. Haplotypes are numbered from 1 in the
// order they are added, so the numbers in the tests are positions in kLibrary and the next one
// added is 12.
class Inheritance : public PedigreeFixture {
 protected:
  // Animal 1 the sire (male), 2 the dam, 3 the child; both parents genotyped.
  void build_trio(int32_t x_first = 0) {
    build(3, {8}, 20, x_first);
    rs.an.sex(1) = 'M';
    set_parents(3, 1, 2);
    rs.an.genorec(1) = 1;
    rs.an.genorec(2) = 2;
    set_block_starts();
    for (const std::string& h : kLibrary) add_hap(1, h);
  }
};

// A code string has two characters for each side, the first side being the one traced to the sire.
// In the second case the child holds {3, 2}: 3 is the dam's first and 2 the sire's second, so the
// pair becomes {2, 3} and the codes read 2 for the sire's side and 1 for the dam's.
TEST_F(Inheritance, CodesAndTheOrderOfThePair) {
  struct Case {
    const char* name;
    std::array<int32_t, 2> sire, dam, child;
    std::array<int32_t, 2> child_after;
    const char* codes;
  } cases[] = {
      // clang-format off
      {"sire's first and dam's second", {1, 2}, {3, 4}, {1, 4}, {1, 4}, " 1| 2"},
      {"dam's first and sire's second: the pair is reversed", {1, 2}, {3, 4}, {3, 2}, {2, 3},
       " 2| 1"},
      {"homozygous sire", {1, 1}, {3, 4}, {1, 6}, {1, 6}, " H|. "},
      {"each side matches a haplotype of each parent", {1, 2}, {1, 2}, {1, 2}, {1, 2}, "??|??"},
      {"h1 = h2, the sire's first and the dam's second: the cross codes are cleared", {1, 2},
       {3, 1}, {1, 1}, {1, 1}, " 1| 2"},
      {"an exact match with the first overridden by one conflict with the second", {1, 5}, {3, 4},
       {1, 6}, {1, 6}, "-2|. "},
      {"a side without a haplotype gets no code", {1, 2}, {3, 4}, {0, 4}, {0, 4}, ". | 2"},
      {"parent slots holding 0 match nothing", {0, 0}, {0, 0}, {1, 4}, {1, 4}, ". |. "},
      // clang-format on
  };
  for (const Case& c : cases) {
    build_trio();
    set_pair(1, 1, c.sire);
    set_pair(2, 1, c.dam);
    set_pair(3, 1, c.child);
    std::vector<CrossOver> found;
    inherit_segment(rs, 3, 1, &found);
    EXPECT_EQ(pair(3, 1), c.child_after) << c.name;
    EXPECT_EQ(codes(3, 1), c.codes) << c.name;
    // Only the child's pair may be reordered; the parents' pairs must come out as they went in.
    EXPECT_EQ(pair(1, 1), c.sire) << c.name;
    EXPECT_EQ(pair(2, 1), c.dam) << c.name;
    EXPECT_TRUE(found.empty()) << c.name;
  }
}

// Haplotypes 1 and 5 differ only at locus 7, so the child's side has one conflict with the sire's
// second slot. The counts decide which is taken as right: with 5 uses against 2 the sire's slot
// changes from 5 to 1, while with 3 against 3 or 2 against 5 the child's side changes from 1 to 5.
// A tie therefore goes to the parent's haplotype.
TEST_F(Inheritance, OneSnpCorrectionsNeedLongSegmentsAgainstTheErrorRate) {
  EXPECT_FALSE(one_snp_corrections_on(20, 0.01f));  // 0.19999999 in single precision
  EXPECT_TRUE(one_snp_corrections_on(21, 0.01f));   // 0.21
  EXPECT_FALSE(one_snp_corrections_on(8, 0.0f));
  struct Case {
    const char* name;
    int32_t maxlen;
    int32_t child_count, parent_count;
    std::array<int32_t, 2> sire_after, child_after;
  } cases[] = {
      // clang-format off
      {"below the threshold: nothing changes", 20, 5, 2, {1, 5}, {1, 6}},
      {"the child's haplotype chosen more often: the sire's slot takes it", 21, 5, 2, {1, 1},
       {1, 6}},
      {"equal counts: the child takes the sire's haplotype", 21, 3, 3, {1, 5}, {5, 6}},
      {"the sire's chosen more often: the child takes it", 21, 2, 5, {1, 5}, {5, 6}},
      // clang-format on
  };
  for (const Case& c : cases) {
    build_trio();
    // The switch depends on maxlen and the error rate, so the segment itself can keep its 8 loci.
    rs.seg.maxlen = c.maxlen;
    rs.opt.errate = 0.01f;
    rs.st.hapcount(1, 1) = c.child_count;
    rs.st.hapcount(5, 1) = c.parent_count;
    set_pair(1, 1, {1, 5});
    set_pair(2, 1, {3, 4});
    set_pair(3, 1, {1, 6});
    inherit_segment(rs, 3, 1, nullptr);
    EXPECT_EQ(pair(1, 1), c.sire_after) << c.name;
    EXPECT_EQ(pair(3, 1), c.child_after) << c.name;
    EXPECT_EQ(codes(3, 1), "-2|. ") << c.name;  // the codes stay as found
    // A correction moves a pointer from one haplotype to another but leaves the count as it was.
    EXPECT_EQ(rs.st.hapcount(1, 1), c.child_count) << c.name;
  }
}

// A side that follows one parent haplotype and then the other: the walk fills the alleles both
// haplotypes agree on and records the switch; a locus in conflict with both is no switch.
TEST_F(Inheritance, CrossoverWalksFillTheSideAndRecordTheSwitch) {
  struct Case {
    const char* name;
    const char* extra;  // a haplotype added to the library as number 12, or none
    std::array<int32_t, 2> sire, child;
    const char* filled;  // the child's side-1 haplotype after the walk
    const char* codes;
    std::vector<CrossOver> found;
  } cases[] = {
      // clang-format off
      // Positions 4 and 5 stay unknown: the sire's haplotypes differ there.
      {"the sire's first, then his second: X2", nullptr, {1, 2}, {7, 4}, "00011222", "X2| 1",
       {CrossOver{103, 101, 1, 3, 6, 7, 1, 2}}},
      // The side follows the sire's second haplotype (all 2) and then the first.
      {"the sire's second, then his first: X1", "21122001", {1, 2}, {12, 4}, "22222000",
       "X1| 1", {CrossOver{103, 101, 1, 5, 6, 12, 2, 1}}},
      // Side 1 is the sire's first but for its last locus, where both sire haplotypes carry 0:
      // one conflict (code -1) and no crossover.
      {"a locus conflicting with both of the sire's haplotypes", nullptr, {1, 8}, {9, 6},
       "00000002", "-1|. ", {}},
      // clang-format on
  };
  for (const Case& c : cases) {
    build_trio();
    if (c.extra != nullptr) add_hap(1, c.extra);
    set_pair(1, 1, c.sire);
    set_pair(2, 1, {4, 10});
    set_pair(3, 1, c.child);
    std::vector<CrossOver> found;
    inherit_segment(rs, 3, 1, &found);
    EXPECT_EQ(hap(1, c.child[0]), c.filled) << c.name;
    EXPECT_EQ(codes(3, 1), c.codes) << c.name;
    EXPECT_EQ(pair(3, 1), c.child) << c.name;
    ASSERT_EQ(found.size(), c.found.size()) << c.name;
    for (size_t k = 0; k < found.size(); ++k) EXPECT_TRUE(found[k] == c.found[k]) << c.name;
  }
}

TEST_F(Inheritance, CrossoverWalksAcrossPackedWordBoundaries) {
  // 150 loci: the side is 0 up to position 70 and 2 from 100 on, with unknown alleles at the
  // word boundaries 64/65 and 128/129 and at the end.
  build(3, {150}, 20);
  set_parents(3, 1, 2);
  rs.an.genorec(1) = rs.an.genorec(2) = 1;
  set_block_starts();
  std::string side(150, '1'), alt1, alt2;
  for (int i = 1; i <= 150; ++i) {
    if (i <= 70 && i != 65) side[static_cast<size_t>(i - 1)] = '0';
    if (i >= 100 && i != 128 && i != 129 && i != 150) side[static_cast<size_t>(i - 1)] = '2';
    // The dam's haplotypes alternate in opposite phase, so following the long runs of the side
    // would take a switch at nearly every locus, and only the sire can explain it.
    alt1.push_back(i % 2 == 0 ? '2' : '0');
    alt2.push_back(i % 2 == 0 ? '0' : '2');
  }
  const int32_t zeros = add_hap(1, std::string(150, '0'));
  const int32_t twos = add_hap(1, std::string(150, '2'));
  const int32_t d1 = add_hap(1, alt1);
  const int32_t d2 = add_hap(1, alt2);
  const int32_t h = add_hap(1, side);
  set_pair(1, 1, {zeros, twos});
  set_pair(2, 1, {d1, d2});
  set_pair(3, 1, {h, d1});
  std::vector<CrossOver> found;
  inherit_segment(rs, 3, 1, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0] == (CrossOver{103, 101, 1, 70, 100, h, zeros, twos}));
  // Loci 65, 128, 129 and 150 are filled from their own stretch. Loci 71 to 99, 29 in all, lie
  // between the last 0 and the first 2, where the sire's haplotypes differ, and stay unknown.
  EXPECT_EQ(hap(1, h), std::string(70, '0') + std::string(29, '1') + std::string(51, '2'));
  EXPECT_EQ(codes(3, 1), "X2| 1");
}

// The child's side 1 is haplotype 1 and side 2 is haplotype 3. The dam is genotyped in each case,
// so the sire's slot takes 1 every time. The dam's slot takes 3 only when the sire is genotyped or
// has at least 4 informative progeny; with 3 it stays 0. The code can also point at an empty slot
// of an ungenotyped sire: with {2, 0} the side does not match haplotype 2 and gets code 2.
TEST_F(Inheritance, ProgenySlotsNeedTheOtherParentKnownWell) {
  struct Case {
    const char* name;
    std::array<int32_t, 2> sire;
    int32_t sire_genorec, sire_ngprog;
    int32_t sire_slot, dam_slot;
    const char* codes;
  } cases[] = {
      {"ungenotyped sire with no haplotypes: its slot, and code 1", {0, 0}, 0, 0, 1, 0, " 1| 1"},
      {"ungenotyped sire with only a first haplotype: code 2", {2, 0}, 0, 0, 1, 0, " 2| 1"},
      {"genotyped sire: both slots", {1, 0}, 1, 0, 1, 3, " 1| 1"},
      {"sire with 4 informative progeny: both slots", {1, 0}, 0, 4, 1, 3, " 1| 1"},
      {"sire with 3 informative progeny: the dam's slot stays", {1, 0}, 0, 3, 1, 0, " 1| 1"},
  };
  for (const Case& c : cases) {
    build_trio();
    rs.an.genorec(1) = c.sire_genorec;
    rs.an.ngprog(1) = c.sire_ngprog;
    set_pair(1, 1, c.sire);
    set_pair(2, 1, {3, 4});
    set_pair(3, 1, {1, 3});
    inherit_segment(rs, 3, 1, nullptr);
    // progstart gives the first progeny slot of a parent. The child is the only progeny of each,
    // so that slot is his or hers.
    EXPECT_EQ(rs.st.proghap(rs.an.progstart(1), 1), c.sire_slot) << c.name;
    EXPECT_EQ(rs.st.proghap(rs.an.progstart(2), 1), c.dam_slot) << c.name;
    EXPECT_EQ(codes(3, 1), c.codes) << c.name;
    EXPECT_EQ(pair(1, 1), c.sire) << c.name;  // the parent's slots are not changed here
  }
}

TEST_F(Inheritance, BothSidesHomozygousAgainstTheDamLeaveTheFirstSideInTheSiresSlot) {
  build_trio();
  set_pair(1, 1, {1, 2});
  set_pair(2, 1, {3, 3});
  set_pair(3, 1, {3, 11});  // 11 is 3 but for one locus
  inherit_segment(rs, 3, 1, nullptr);
  // Haplotype 3 matches the dam exactly and 11 differs from it at locus 8, so both sides could be
  // hers. The exact one ends on her side and 11 moves to the sire's. It conflicts with both of his
  // haplotypes at several loci, hence no code there, yet his progeny slot receives it.
  EXPECT_EQ(pair(3, 1), (std::array<int32_t, 2>{11, 3}));
  EXPECT_EQ(codes(3, 1), ". | H");
  EXPECT_EQ(rs.st.proghap(rs.an.progstart(1), 1), 11);
}

// A son has one X, held on side 1, and it comes from his dam. Side 1 is therefore coded against
// her, and side 2, with no haplotype, gets Y. When she is genotyped the X goes into whichever of
// her slots is empty, and the code names that slot. When she is not, and has few informative
// progeny, her pair, her progeny slot and the codes all stay empty or unchanged.
TEST_F(Inheritance, ASonsXFillsAnEmptySlotOfHisDam) {
  struct Case {
    const char* name;
    std::array<int32_t, 2> dam;
    int32_t dam_genorec;
    std::array<int32_t, 2> dam_after;
    const char* codes;
    int32_t dam_slot;
  } cases[] = {
      {"empty first slot", {0, 4}, 1, {3, 4}, " 1| Y", 3},
      {"empty second slot", {4, 0}, 1, {4, 3}, " 2| Y", 3},
      {"dam ungenotyped with few informative progeny", {0, 4}, 0, {0, 4}, ". |. ", 0},
  };
  for (const Case& c : cases) {
    build_trio(1);
    rs.an.sex(3) = 'M';
    rs.an.genorec(2) = c.dam_genorec;
    set_pair(1, 1, {1, 2});
    set_pair(2, 1, c.dam);
    set_pair(3, 1, {3, 0});
    inherit_segment(rs, 3, 1, nullptr);
    EXPECT_EQ(pair(2, 1), c.dam_after) << c.name;
    EXPECT_EQ(codes(3, 1), c.codes) << c.name;
    EXPECT_EQ(rs.st.proghap(rs.an.progstart(2), 1), c.dam_slot) << c.name;
    EXPECT_EQ(rs.st.proghap(rs.an.progstart(1), 1), 0) << c.name;  // the sire gave no X
  }
}

// The pairs are those of the first case of the codes test, now with a male child. The same codes
// must come out, so sex alone does not bring in the rules for the X.
TEST_F(Inheritance, WithoutAnXChromosomeAMalesSegmentsTraceToBothParents) {
  build_trio();  // the map has no X
  rs.an.sex(3) = 'M';
  set_pair(1, 1, {1, 2});
  set_pair(2, 1, {3, 4});
  set_pair(3, 1, {1, 4});
  inherit_segment(rs, 3, 1, nullptr);
  EXPECT_EQ(codes(3, 1), " 1| 2");
}

// Only known alleles count towards the base sums. With both sides added, haplotype 7 (01011221)
// and haplotype 1 (all 0) give nbase 2 where 7 is known and 1 where it is unknown, and sumbase 2
// at loci 6 and 7. In the last case only side 2 is added, so each locus gets one observation of
// allele 0.
TEST_F(Inheritance, OldAnimalsAddWhatUngenotypedParentsGaveToTheBaseSums) {
  struct Case {
    const char* name;
    int32_t birth;
    bool parents_known;
    std::vector<int32_t> nbase, sumbase;
  } cases[] = {
      // clang-format off
      {"unknown parents, born the day before basedate: both sides", 19891231, false,
       {2, 1, 2, 1, 1, 2, 2, 1}, {0, 0, 0, 0, 0, 2, 2, 0}},
      {"born on basedate: nothing", 19900101, false, std::vector<int32_t>(8, 0),
       std::vector<int32_t>(8, 0)},
      {"genotyped sire, ungenotyped dam: side 2 only", 19891231, true, {1, 1, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      // clang-format on
  };
  for (const Case& c : cases) {
    build_trio();
    rs.an.genorec(2) = 0;
    if (!c.parents_known) {
      // A parent index of 0 means unknown; row 1 holds the sire and row 2 the dam.
      rs.an.parents(1, 3) = 0;
      rs.an.parents(2, 3) = 0;
    }
    rs.an.birth(3) = c.birth;
    set_pair(1, 1, {2, 2});
    set_pair(2, 1, {2, 2});
    set_pair(3, 1, {7, 1});
    inherit_segment(rs, 3, 1, nullptr);
    EXPECT_EQ(rs.loc.nbase.raw(), c.nbase) << c.name;
    EXPECT_EQ(rs.loc.sumbase.raw(), c.sumbase) << c.name;
    if (!c.parents_known) {
      // Without parents there is nothing to match, so the sides keep their order and get no code.
      EXPECT_EQ(codes(3, 1), ". |. ") << c.name;
      EXPECT_EQ(pair(3, 1), (std::array<int32_t, 2>{7, 1})) << c.name;
    }
  }
}

TEST_F(Inheritance, CrossoverRecordsFollowTheSegmentsForAnyTeamSize) {
  for (int threads : {1, 3}) {
    rs.nthreads = threads;
    build(3, std::vector<int32_t>(7, 8));
    rs.an.sex(1) = 'M';
    set_parents(3, 1, 2);
    rs.an.genorec(1) = rs.an.genorec(2) = 1;
    set_block_starts();
    for (long s = 1; s <= 7; ++s) {
      for (const std::string& h : kLibrary) add_hap(s, h);
      set_pair(1, s, {1, 2});
      set_pair(2, s, {4, 10});
      set_pair(3, s, {7, 4});
    }
    inherit_every_segment(rs, 3, true);
    std::vector<int32_t> segments;
    for (const PhasingScratch::Thread& t : rs.phasing.threads)
      for (const CrossOver& r : t.crossovers) segments.push_back(r.segment);
    EXPECT_EQ(segments, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7})) << threads << " threads";
    inherit_every_segment(rs, 3, false);  // nothing is recorded outside the last iteration
    for (const PhasingScratch::Thread& t : rs.phasing.threads) EXPECT_TRUE(t.crossovers.empty());
  }
}

}  // namespace
}  // namespace segfill::testing
