#pragma once
// A run state filled by hand for the pedigree passes: animals with their parents, sexes and
// genotype flags, one chromosome (or an autosome and an X) cut into segments, and a haplotype
// library given as digit strings.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/run_state.hpp"
#include "phasing/inheritance.hpp"
#include "tests/hand_built_segments.hpp"

namespace segfill::testing {

inline std::string code_text(Code2 c) { return std::string(c.data(), 2); }

class PedigreeFixture : public ::testing::Test {
 protected:
  // nped animals, all female, no parents, none genotyped; segments of the given lengths on
  // chromosome 1, or from x_first on on chromosome 2, the X.
  void build(int32_t nped, const std::vector<int32_t>& seglens, int32_t maxhap = 20,
             int32_t x_first = 0) {
    set_map_of_segments(rs, seglens, x_first);
    rs.an.maxped = rs.an.nped = nped;
    rs.an.hashsize = 2 * nped;
    size_animal_and_locus_tables(rs);
    rs.an.sex.fill('F');
    rs.an.birth.fill(20000101);
    for (int32_t a = 1; a <= nped; ++a) rs.an.animid(a) = 100 + a;
    lay_out_segments(rs, seglens, x_first);
    rs.opt.maxhap = maxhap;
    rs.opt.errate = 0.0f;
    rs.iters = 3;
    rs.steps = 1;
    rs.step = 1;
    rs.iter = 3;
    rs.iter1 = 1;
    rs.inhcode = {code("  "), code(" 1"), code(" 2"), code("X2"),
                  code("X1"), code("-1"), code("-2"), code(" H")};
    size_step_tables(rs);
    clear_step_tables(rs);
    rs.early = 0;
  }
  void set_parents(int32_t a, int32_t sire, int32_t dam) {
    rs.an.parents(1, a) = sire;
    rs.an.parents(2, a) = dam;
    if (sire >= 1) ++rs.an.nprog(sire);
    if (dam >= 1) ++rs.an.nprog(dam);
  }
  // Block starts of the progeny slots as the bookkeeping leaves them.
  void set_block_starts() {
    int32_t o = 1;
    for (int32_t a = 1; a <= rs.an.nped; ++a) {
      if (rs.an.nprog(a) < 1) continue;
      rs.an.progstart(a) = o;
      o += rs.an.nprog(a);
    }
  }
  // Appends a haplotype (digit string) to segment s's library.
  int32_t add_hap(long s, const std::string& alleles, int32_t count = 1) {
    const int32_t h = ++rs.st.nhaps(s);
    for (size_t i = 0; i < alleles.size(); ++i)
      set_hap_allele(rs.st, static_cast<long>(i) + 1, h, s, static_cast<int8_t>(alleles[i] - '0'));
    rs.st.hapcount(h, s) = count;
    return h;
  }
  std::string hap(long s, int32_t h) const {
    std::string out;
    for (long i = 1; i <= rs.seg.seglen(s); ++i)
      out.push_back(static_cast<char>('0' + rs.st.haps(i, h, s)));
    return out;
  }
  void set_pair(int32_t a, long s, std::array<int32_t, 2> p) {
    rs.st.pnthap(1, a, s) = p[0];
    rs.st.pnthap(2, a, s) = p[1];
  }
  std::array<int32_t, 2> pair(int32_t a, long s) const {
    return {rs.st.pnthap(1, a, s), rs.st.pnthap(2, a, s)};
  }
  std::string codes(int32_t a, long s) const {
    return code_text(rs.st.hapinh(1, a, s)) + "|" + code_text(rs.st.hapinh(2, a, s));
  }
  PedigreeFixture() { use_runtime_team(rs); }
  RunState rs;
};

}  // namespace segfill::testing
