// The resolution of open "??" codes from the neighbouring segments, and the pass over one animal.
#include "phasing/code_resolution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pedigree_fixture.hpp"

namespace segfill::testing {
namespace {

using Pair = std::array<int32_t, 2>;

// Builds a small pedigree by hand, writes inheritance codes and haplotype pairs into it and reads
// them back as plain strings and numbers. The trio has to be built before set_codes or set_pair,
// because those write into the tables that the build sizes.
class CodeResolution : public PedigreeFixture {
 protected:
  // Animal 1 the sire, 2 the dam, 3 the child; sire (1, 2) and dam (3, 4) in every segment.
  void build_trio(int32_t nseg, int32_t x_first = 0) {
    build(3, std::vector<int32_t>(static_cast<size_t>(nseg), 2), 20, x_first);
    rs.an.sex(1) = 'M';
    set_parents(3, 1, 2);
    for (long s = 1; s <= nseg; ++s) {
      set_pair(1, s, {1, 2});
      set_pair(2, s, {3, 4});
    }
  }
  // Element i goes to segment i + 1. The length of side 1 drives the loop, so side 2 must be at
  // least as long, and a code needs two characters, as in " 1" or ". ", because positions 0 and 1
  // are both read.
  void set_codes(int32_t a, const std::vector<std::string>& side1,
                 const std::vector<std::string>& side2) {
    for (size_t i = 0; i < side1.size(); ++i) {
      const long s = static_cast<long>(i) + 1;
      rs.st.hapinh(1, a, s) = {side1[i][0], side1[i][1]};
      rs.st.hapinh(2, a, s) = {side2[i][0], side2[i][1]};
    }
  }
  std::vector<std::string> side_codes(int32_t a, int side) const {
    std::vector<std::string> out;
    for (long s = 1; s <= rs.seg.nseg; ++s) out.push_back(code_text(rs.st.hapinh(side, a, s)));
    return out;
  }
  std::vector<Pair> pairs(int32_t a) const {
    std::vector<Pair> out;
    for (long s = 1; s <= rs.seg.nseg; ++s) out.push_back(pair(a, s));
    return out;
  }
};

// A verdict names one of the parent's two haplotypes. The pair is exchanged where the other side
// holds that haplotype, and the new code then compares each side with its parent's first
// haplotype: equal gives "?1", different gives "?2".
TEST_F(CodeResolution, TheFirstSideOneRunTakesItsVerdictsFromItsNeighbours) {
  const std::string q = "??";
  // X1 is a crossover from 2 to 1, so a run before it lies on haplotype 2 and a run after it on
  // haplotype 1. In the second case the verdict is therefore the sire's second haplotype, 2: {1,
  // 2} becomes {2, 1}, side 1 reads "?2", and side 2 also reads "?2" because 1 is not the dam's
  // first haplotype, 3. In the sixth case side 2's neighbours "-2" and " 2" agree on the dam's 4,
  // which turns {4, 1} into {1, 4}.
  struct Case {
    const char* name;
    std::vector<std::string> side1, side2;
    std::vector<Pair> child;
    std::vector<std::string> side1_after, side2_after;
    std::vector<Pair> child_after;
  } cases[] = {
      {"every segment open: no verdict, codes against the parents' first haplotypes",
       {q, q, q, q, q},
       {q, q, q, q, q},
       {{2, 3}, {2, 3}, {1, 4}, {5, 6}, {1, 3}},
       {"?2", "?2", "?1", "?2", "?1"},
       {"?1", "?1", "?2", "?2", "?1"},
       {{2, 3}, {2, 3}, {1, 4}, {5, 6}, {1, 3}}},
      {"a run at the start: X1 after it says the second haplotype; the pair is exchanged",
       {q, q, "X1", " 1", " 1"},
       {q, q, " 1", " 1", " 1"},
       {{1, 2}, {1, 2}, {1, 3}, {1, 3}, {1, 3}},
       {"?2", "?2", "X1", " 1", " 1"},
       {"?2", "?2", " 1", " 1", " 1"},
       {{2, 1}, {2, 1}, {1, 3}, {1, 3}, {1, 3}}},
      {"a run at the end: X1 before it says the first haplotype",
       {" 1", " 1", "X1", q, q},
       {" 1", " 1", " 1", q, q},
       {{1, 3}, {1, 3}, {1, 3}, {2, 1}, {2, 1}},
       {" 1", " 1", "X1", "?1", "?1"},
       {" 1", " 1", " 1", "?2", "?2"},
       {{1, 3}, {1, 3}, {1, 3}, {1, 2}, {1, 2}}},
      {"two runs: the second keeps its codes",
       {q, " 1", q, q, " 2"},
       {q, " 1", q, q, " 2"},
       {{2, 1}, {1, 3}, {2, 1}, {2, 1}, {2, 4}},
       {"?1", " 1", q, q, " 2"},
       {"?2", " 1", q, q, " 2"},
       {{1, 2}, {1, 3}, {2, 1}, {2, 1}, {2, 4}}},
      {"side 2 open alone is never resolved",
       {" 1", " 1", " 1", " 1", " 1"},
       {" 1", q, q, " 1", " 1"},
       {{1, 3}, {1, 4}, {1, 4}, {1, 3}, {1, 3}},
       {" 1", " 1", " 1", " 1", " 1"},
       {" 1", q, q, " 1", " 1"},
       {{1, 3}, {1, 4}, {1, 4}, {1, 3}, {1, 3}}},
      {"side 1's neighbours contradict each other: side 2's verdict decides",
       {" 1", q, q, " 2", ". "},
       {"-2", q, q, " 2", ". "},
       {{1, 4}, {4, 1}, {4, 1}, {2, 4}, {0, 0}},
       {" 1", "?1", "?1", " 2", ". "},
       {"-2", "?2", "?2", " 2", ". "},
       {{1, 4}, {1, 4}, {1, 4}, {2, 4}, {0, 0}}},
      {"X1 before and X2 after both say the first haplotype",
       {"X1", q, q, "X2", ". "},
       {". ", q, q, ". ", ". "},
       {{1, 3}, {2, 1}, {2, 1}, {2, 3}, {0, 0}},
       {"X1", "?1", "?1", "X2", ". "},
       {". ", "?2", "?2", ". ", ". "},
       {{1, 3}, {1, 2}, {1, 2}, {2, 3}, {0, 0}}},
  };
  // The trio is built again for each case, so the codes and exchanged pairs of one case are not
  // the input of the next.
  for (const Case& c : cases) {
    build_trio(5);
    set_codes(3, c.side1, c.side2);
    for (long s = 1; s <= 5; ++s) set_pair(3, s, c.child[static_cast<size_t>(s - 1)]);
    resolve_open_codes(rs, 3);
    EXPECT_EQ(side_codes(3, 1), c.side1_after) << c.name;
    EXPECT_EQ(side_codes(3, 2), c.side2_after) << c.name;
    EXPECT_EQ(pairs(3), c.child_after) << c.name;
  }
}

TEST_F(CodeResolution, EachChromosomeResolvesItsOwnFirstRun) {
  build_trio(4, 3);  // chromosome 1: segments 1 and 2; the X: 3 and 4
  set_codes(3, {"??", " 2", "??", "??"}, {"??", " 2", "??", "??"});
  for (long s = 1; s <= 4; ++s) set_pair(3, s, {1, 2});
  resolve_open_codes(rs, 3);
  // Chromosome 1's run reads segment 2; the X's run has no neighbour on its chromosome.
  EXPECT_EQ(side_codes(3, 1), (std::vector<std::string>{"?2", " 2", "?1", "?1"}));
  // Only segment 1 is exchanged, to put the sire's second haplotype, 2, on side 1. If the X's run
  // read across the chromosome boundary, the " 2" of segment 2 would exchange segments 3 and 4 as
  // well.
  EXPECT_EQ(pairs(3), (std::vector<Pair>{{2, 1}, {1, 2}, {1, 2}, {1, 2}}));
}

TEST_F(CodeResolution, AnUnknownSireOfAMaleOnTheXHasNoHaplotypes) {
  build_trio(3, 1);  // every segment on the X
  rs.an.sex(3) = 'M';
  // Cleared after build_trio, which has just made animal 1 the sire.
  rs.an.parents(1, 3) = 0;
  set_codes(3, {"??", "??", " 2"}, {"??", "??", ". "});
  set_pair(3, 1, {3, 4});
  set_pair(3, 2, {3, 0});
  set_pair(3, 3, {3, 0});
  resolve_open_codes(rs, 3);
  // Side 1's verdict names the sire's second slot, read as 0: the pair is exchanged where side 2
  // holds 0, and side 1 reads "?1" only where it holds 0.
  EXPECT_EQ(pairs(3), (std::vector<Pair>{{3, 4}, {0, 3}, {3, 0}}));
  EXPECT_EQ(side_codes(3, 1), (std::vector<std::string>{"?2", "?1", " 2"}));
  // Side 2 is still compared with the dam's first haplotype, 3: the 4 of segment 1 gives "?2", and
  // the 3 that the exchange brought into segment 2 gives "?1". Segment 3 was not open and keeps
  // its code.
  EXPECT_EQ(side_codes(3, 2), (std::vector<std::string>{"?2", "?1", ". "}));
}

TEST_F(CodeResolution, ThePassMovesOnTheProgenySlotsOfKnownParentsOnly) {
  build(5, {2, 2});
  set_parents(3, 1, 2);
  set_parents(4, 0, 2);
  set_parents(5, 0, 0);
  set_block_starts();
  // The starts are read before the first trace, so the checks below are offsets from them and do
  // not depend on how the blocks are laid out.
  const int32_t sire = rs.an.progstart(1), dam = rs.an.progstart(2);
  trace_animal(rs, 3, false);
  EXPECT_EQ(rs.an.progstart(1), sire + 1);
  EXPECT_EQ(rs.an.progstart(2), dam + 1);
  // Animal 4 has sire 0, so just the dam's start moves, to two past its first value after two
  // traced progeny.
  trace_animal(rs, 4, false);
  EXPECT_EQ(rs.an.progstart(1), sire + 1);
  EXPECT_EQ(rs.an.progstart(2), dam + 2);
  trace_animal(rs, 5, false);
  EXPECT_EQ(rs.an.progstart(1), sire + 1);
  EXPECT_EQ(rs.an.progstart(2), dam + 2);
}

}  // namespace
}  // namespace segfill::testing
