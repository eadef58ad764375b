// Progeny bookkeeping and the haplotypes of ungenotyped parents: informative progeny, block
// starts, the votes and choices of a parent's pair, and nref.
#include "phasing/parent_votes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pedigree_fixture.hpp"

namespace segfill::testing {
namespace {

using Pair = std::array<int32_t, 2>;

// Checks the passes that count progeny, lay out progeny slots and choose the haplotype pair of an
// ungenotyped parent. Each test builds a small pedigree in the fixture's run state, calls one pass
// on it and compares the tables or the returned maximum with values worked out by hand. The order
// matters inside a test: build comes first because it resets the state, then the parent links,
// then whatever is derived from the progeny counts. Animal a has the ID 100 + a, so an expected ID
// of 103 means animal 3.
class ParentVotes : public PedigreeFixture {};

// The walk runs from the last animal to the first. In the first case animals 8, 7 and 6 bring
// ungenotyped animal 3 to a count of 3, so when the walk reaches 3 it counts for 1 and 2. In the
// second case animal 6 is reached while its count is still 0, and so adds nothing to its parents.
TEST_F(ParentVotes, InformativeProgenyCountsWhatTheBackwardWalkHasSeen) {
  struct Link {
    // A sire or dam of 0 is an unknown parent.
    int32_t child, sire, dam;
  };
  struct Case {
    const char* name;
    int32_t nped;
    std::vector<Link> links;
    std::vector<int32_t> genotyped;
    std::vector<int32_t> ngprog;  // animals 1..nped
    // Holds the count and the ID of the parent, not its index; both stay 0 when no child counts.
    ParentMaximum most;
  } cases[] = {
      // clang-format off
      {"parents first: an ungenotyped child with 3 informative progeny counts for its parents",
       8,
       {{3, 1, 2}, {6, 3, 2}, {7, 3, 2}, {8, 3, 2}},
       {1, 2, 6, 7, 8},
       {1, 1, 3, 0, 0, 0, 0, 0},
       {3, 103}},
      {"progeny before their parent: it is tested before they are counted", 6,
       {{3, 6, 2}, {4, 6, 2}, {5, 6, 2}, {6, 1, 2}},
       {1, 2, 3, 4, 5},
       {0, 0, 0, 0, 0, 3},
       {3, 106}},
      {"genotyped sire, ungenotyped dam: the child counts for the dam only", 3,
       {{3, 1, 2}},
       {1, 3},
       {0, 1, 0},
       {1, 102}},
      {"one parent unknown: the child counts for neither", 3,
       {{3, 1, 0}},
       {1, 2, 3},
       {0, 0, 0},
       {0, 0}},
      {"a tie: the parent that reached the count first in the walk is named", 6,
       {{5, 1, 3}, {6, 2, 4}},
       {1, 2, 3, 4, 5, 6},
       {1, 1, 1, 1, 0, 0},
       {1, 102}},
      // clang-format on
  };
  for (const Case& c : cases) {
    build(c.nped, {2});
    for (const Link& l : c.links) set_parents(l.child, l.sire, l.dam);
    // Any nonzero record number marks the animal as genotyped.
    for (int32_t a : c.genotyped) rs.an.genorec(a) = a;
    const ParentMaximum most = count_informative_progeny(rs);
    // Element 0 of the raw table belongs to no animal and is skipped.
    EXPECT_EQ(std::vector<int32_t>(rs.an.ngprog.raw().begin() + 1, rs.an.ngprog.raw().end()),
              c.ngprog)
        << c.name;
    EXPECT_EQ(most.count, c.most.count) << c.name;
    EXPECT_EQ(most.id, c.most.id) << c.name;
  }
}

TEST_F(ParentVotes, BlockStartsAreConsecutiveAndTheLastLargestParentIsNamed) {
  build(6, {2});
  set_parents(4, 1, 2);
  set_parents(5, 3, 2);
  set_parents(6, 3, 2);
  // The argument is the maximum to start from; animal 2's three progeny exceed its count of 1. The
  // starts follow from 1, 3 and 2 progeny: 1, 1 + 1 = 2, 2 + 3 = 5.
  const ParentMaximum most = set_progeny_block_starts(rs, {1, 101});
  EXPECT_EQ(rs.an.progstart(1), 1);
  EXPECT_EQ(rs.an.progstart(2), 2);
  EXPECT_EQ(rs.an.progstart(3), 5);
  // Animals 2 and 3 both have the largest count; the later one is named.
  EXPECT_EQ(most.count, 3);
  EXPECT_EQ(most.id, 102);
  // Raises animal 3 from two progeny to three, level with animal 2, so the tie now goes to the
  // later animal.
  set_parents(1, 0, 3);
  EXPECT_EQ(set_progeny_block_starts(rs).id, 103);

  build(3, {2});
  const ParentMaximum none = set_progeny_block_starts(rs);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.id, 0);
}

// Animal 1 the ungenotyped parent, 2 and 3 its sire and dam, 4 its mate, 5.. its progeny; all but
// animal 1 genotyped.
class Votes : public PedigreeFixture {
 protected:
  // Animal 1 has nprogeny slots starting at 1, and animal 2 has the one slot after them. With x
  // the single segment lies on the X. The block starts come last because they add up the counts
  // that set_parents raised.
  void build_family(int32_t nprogeny, bool x = false) {
    build(4 + nprogeny, {2}, 20, x ? 1 : 0);
    set_parents(1, 2, 3);
    for (int32_t c = 5; c <= 4 + nprogeny; ++c) set_parents(c, 1, 4);
    for (int32_t a = 2; a <= 4 + nprogeny; ++a) rs.an.genorec(a) = a;
    set_block_starts();
  }
  // Writes the haplotypes to consecutive slots of animal 1's block in segment 1; needs the block
  // starts.
  void set_slots(const std::vector<int32_t>& haps) {
    for (size_t k = 0; k < haps.size(); ++k)
      rs.st.proghap(rs.an.progstart(1) + static_cast<long>(k), 1) = haps[k];
  }
};

TEST_F(Votes, TheParentsPairFollowsTheVotesOfItsProgeny) {
  // On the X, slots {5, 5, 6} and a dam with {6, 0} show the bonus. For a male, 6 has 1 + 2 = 3
  // votes against 2 and fills both sides. For a female it has 1 + 1 = 2, a tie, and 5 wins by its
  // earlier slot.
  struct Case {
    const char* name;
    int32_t step;
    char sex;
    bool x;
    std::vector<int32_t> slots;
    Pair grandsire, granddam, before, after;
  } cases[] = {
      // clang-format off
      {"equal votes: the earlier slot is the first choice", 1, 'F', false, {5, 6}, {0, 0}, {0, 0},
       {0, 0}, {5, 6}},
      {"no bonus votes: the haplotype of more children", 1, 'F', false, {5, 6, 6}, {0, 0}, {0, 0},
       {0, 0}, {6, 5}},
      {"bonus votes of a haplotype the parent's sire carries twice", 1, 'F', false, {5, 6, 6},
       {5, 5}, {0, 0}, {0, 0}, {5, 6}},
      {"no haplotypes in the slots, step 1: the pair is cleared", 1, 'F', false, {0, 0}, {0, 0},
       {0, 0}, {7, 8}, {0, 0}},
      {"no haplotypes in the slots, a later step: a full pair stays", 2, 'F', false, {0, 0},
       {0, 0}, {0, 0}, {7, 8}, {7, 8}},
      {"one haplotype in every slot: an empty first side stays empty", 1, 'F', false, {5, 5, 5},
       {0, 0}, {0, 0}, {0, 9}, {0, 9}},
      {"one haplotype in every slot, step 1: (b1, 0)", 1, 'F', false, {5, 5, 5}, {0, 0}, {0, 0},
       {7, 9}, {5, 0}},
      {"one haplotype, a later step, second side empty: (b1, 0)", 2, 'F', false, {5, 5, 5},
       {0, 0}, {0, 0}, {7, 0}, {5, 0}},
      {"one haplotype, a later step, a full pair stays", 2, 'F', false, {5, 5, 5}, {0, 0}, {0, 0},
       {7, 9}, {7, 9}},
      {"a pair that already holds the choices in the other order stays", 1, 'F', false, {5, 6, 6},
       {0, 0}, {0, 0}, {5, 6}, {5, 6}},
      {"eight votes for one haplotype alone: homozygous", 1, 'F', false,
       {5, 5, 5, 5, 5, 5, 5, 5}, {0, 0}, {0, 0}, {7, 9}, {5, 5}},
      {"seven votes are not enough", 1, 'F', false, {5, 5, 5, 5, 5, 5, 5}, {0, 0}, {0, 0},
       {7, 9}, {5, 0}},
      {"a male on the X: hemizygous, and the dam's bonus votes count twice", 1, 'M', true,
       {5, 5, 6}, {0, 0}, {6, 0}, {0, 0}, {6, 6}},
      {"a female on the X: two haplotypes, the dam's bonus counted once (a tie)", 1, 'F', true,
       {5, 5, 6}, {0, 0}, {6, 0}, {0, 0}, {5, 6}},
      // clang-format on
  };
  for (const Case& c : cases) {
    build_family(static_cast<int32_t>(c.slots.size()), c.x);
    // The step, sex and pairs are set after build_family, which resets them.
    rs.step = c.step;
    rs.an.sex(1) = c.sex;
    set_slots(c.slots);
    set_pair(2, 1, c.grandsire);
    set_pair(3, 1, c.granddam);
    set_pair(1, 1, c.before);
    vote_parent_haplotypes(rs, step_role(rs));
    EXPECT_EQ(pair(1, 1), c.after) << c.name;
    // The vote counters must be back at zero after the pass, as a leftover vote would be added to
    // a later count.
    for (const PhasingScratch::Thread& t : rs.phasing.threads)
      for (int32_t v : t.hapvotes) ASSERT_EQ(v, 0) << c.name;
    EXPECT_EQ(rs.an.progstart(1), 1) << c.name;
  }
}

TEST_F(Votes, ProgenySlotPointersGoBackToTheBlockStarts) {
  build_family(3);
  // Moves each pointer past its whole block: three slots for animal 1, one for animal 2. Animal 2
  // is genotyped, yet its pointer is expected back at 4 too.
  rs.an.progstart(1) += 3;  // as the inheritance pass leaves it
  rs.an.progstart(2) += 1;
  vote_parent_haplotypes(rs, step_role(rs));
  EXPECT_EQ(rs.an.progstart(1), 1);
  EXPECT_EQ(rs.an.progstart(2), 4);
}

// The limit is strict: 4 of 10 and 20000 of 50000 loci are exactly 40 percent and do not count,
// while one locus more does.
TEST_F(ParentVotes, ReferenceAnimalsHaveMoreThanFortyPercentOfTheLociObserved) {
  struct Case {
    int32_t nloci, nobs;
    int32_t counted;
  } cases[] = {{10, 5, 1}, {10, 4, 0}, {50000, 20001, 1}, {50000, 20000, 0}};
  for (const Case& c : cases) {
    build(2, {2});
    // Overrides the two loci that build laid out; only the ratio of the two numbers is tested, so
    // no genotypes are filled in.
    rs.map.nloci = c.nloci;
    rs.an.nobs(1) = c.nobs;
    EXPECT_EQ(count_reference_animals(rs), c.counted) << c.nloci << " loci, " << c.nobs;
  }
}

}  // namespace
}  // namespace segfill::testing
