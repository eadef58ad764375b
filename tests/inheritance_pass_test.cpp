// The inheritance pass over every animal, one team without a join per animal, against the
// animal-by-animal loop: the same codes, pairs, library fills, progeny slots, base sums and
// crossover records at any team size, on random pedigrees whose small libraries make open codes
// (resolved across segments that different threads own), crossovers and corrections common.
#include "phasing/inheritance_pass.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "phasing/code_resolution.hpp"
#include "tests/pedigree_fixture.hpp"

namespace segfill::testing {
namespace {

constexpr int32_t kAnimals = 80;
constexpr int32_t kSegments = 15;
constexpr int32_t kXFirst = 10;  // segments 10..15 are the X
constexpr int32_t kSegLen = 9;

class InheritancePass : public PedigreeFixture {
 protected:
  // The same random state for a given seed: pedigree, sexes, genotyped animals, old animals,
  // a library of a few haplotypes per segment, and pairs drawn from it.
  void random_state(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    build(kAnimals, std::vector<int32_t>(kSegments, kSegLen), 20, kXFirst);
    rs.opt.errate = 0.03f;  // maxlen 9: the one-SNP corrections apply
    for (int32_t a = 1; a <= kAnimals; ++a) {
      rs.an.sex(a) = pick(2) == 0 ? 'M' : 'F';
      rs.an.genorec(a) = pick(3) != 0 ? a : 0;
      rs.an.ngprog(a) = pick(6);
      rs.an.birth(a) = pick(4) == 0 ? 19800101 : 20000101;
      // A few sires and dams among the earlier animals: many half sibs in a row.
      if (a > 6) set_parents(a, 1 + pick(std::min(a - 1, 5)), pick(5) == 0 ? 0 : 1 + pick(a - 1));
    }
    set_block_starts();
    for (long s = 1; s <= kSegments; ++s) {
      const int32_t n = 3 + pick(2);
      for (int32_t h = 0; h < n; ++h) {
        std::string alleles;
        for (int32_t i = 0; i < kSegLen; ++i) alleles.push_back("0221"[pick(h == 0 ? 3 : 4)]);
        add_hap(s, alleles, 1 + pick(5));
      }
      for (int32_t a = 1; a <= kAnimals; ++a) set_pair(a, s, {pick(n + 1), 1 + pick(n)});
    }
  }

  struct Outcome {
    std::vector<int32_t> pnthap, proghap, progstart, nbase, sumbase;
    std::vector<Code2> hapinh;
    std::vector<int8_t> haps;
    std::vector<std::vector<int32_t>> crossovers;
  };
  Outcome outcome(const std::vector<CrossOver>& found) const {
    Outcome o{{rs.st.pnthap.raw().begin(), rs.st.pnthap.raw().end()},
              {rs.st.proghap.raw().begin(), rs.st.proghap.raw().end()},
              rs.an.progstart.raw(),
              rs.loc.nbase.raw(),
              rs.loc.sumbase.raw(),
              {rs.st.hapinh.raw().begin(), rs.st.hapinh.raw().end()},
              {rs.st.haps.raw().begin(), rs.st.haps.raw().end()},
              {}};
    for (const CrossOver& r : found)
      o.crossovers.push_back(
          {r.animkey, r.pntkey, r.segment, r.endloc, r.beginloc, r.new_hap, r.pnthap1, r.pnthap2});
    return o;
  }
};

TEST_F(InheritancePass, TheTeamLeavesWhatTheAnimalByAnimalLoopLeavesAtAnyTeamSize) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    // The loop, one animal at a time, its crossovers taken after each animal.
    rs.nthreads = 1;
    random_state(seed);
    std::vector<CrossOver> expected_found;
    for (int32_t a = 1; a <= kAnimals; ++a) {
      trace_animal(rs, a, true);
      for (const PhasingScratch::Thread& t : rs.phasing.threads)
        expected_found.insert(expected_found.end(), t.crossovers.begin(), t.crossovers.end());
    }
    const Outcome expected = outcome(expected_found);
    int32_t open = 0;
    for (const Code2 c : expected.hapinh) open += c == code("?1") || c == code("?2") ? 1 : 0;
    ASSERT_GT(open, 20) << "seed " << seed << ": too few resolved codes to test the waits";
    ASSERT_GT(expected_found.size(), 10u) << "seed " << seed;

    for (int threads : {1, 2, 3, 4, 7, 15}) {
      rs.nthreads = threads;
      random_state(seed);
      trace_all_animals(rs, true);
      std::vector<CrossOver> found;
      for_each_crossover(rs, [&](const CrossOver& r) { found.push_back(r); });
      const Outcome got = outcome(found);
      const std::string where =
          "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads";
      EXPECT_EQ(got.pnthap, expected.pnthap) << where;
      EXPECT_EQ(got.hapinh, expected.hapinh) << where;
      EXPECT_EQ(got.haps, expected.haps) << where;
      EXPECT_EQ(got.proghap, expected.proghap) << where;
      EXPECT_EQ(got.progstart, expected.progstart) << where;
      EXPECT_EQ(got.nbase, expected.nbase) << where;
      EXPECT_EQ(got.sumbase, expected.sumbase) << where;
      EXPECT_EQ(got.crossovers, expected.crossovers) << where;
      // Outside the last iteration nothing is recorded.
      random_state(seed);
      trace_all_animals(rs, false);
      int found_unrecorded = 0;
      for_each_crossover(rs, [&](const CrossOver&) { ++found_unrecorded; });
      EXPECT_EQ(found_unrecorded, 0) << where;
    }
  }
}

}  // namespace
}  // namespace segfill::testing
