// Haplotype matching on one segment's library held in plain arrays.
#include "phasing/matchhap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace segfill {
namespace {

// Codes and alleles are written as digit strings, one per locus.
std::vector<int8_t> codes(const std::string& s) {
  std::vector<int8_t> v;
  for (char c : s) v.push_back(static_cast<int8_t>(c - '0'));
  return v;
}
std::string text(const int8_t* p, long n) {
  std::string s;
  for (long i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + p[i]));
  return s;
}

// One segment's library, laid out as the step's tables lay it out.
class Library {
 public:
  Library(int32_t maxlen, int32_t maxhap)
      : maxlen_(maxlen),
        maxhap_(maxhap),
        words_(words_for_loci(maxlen)),
        haps_(static_cast<size_t>(maxlen * maxhap)),
        search_(static_cast<size_t>(words_ * maxhap)),
        happos_(static_cast<size_t>(maxhap)),
        hapcount_(static_cast<size_t>(maxhap)),
        hapord_(static_cast<size_t>(maxhap + 1)) {
    for (int32_t p = 1; p <= maxhap; ++p) hapord_[static_cast<size_t>(p)] = happos_[p - 1] = p;
    scratch_.work.resize(static_cast<size_t>(words_));
    scratch_.geno.resize(static_cast<size_t>(words_));
    scratch_.missing.resize(static_cast<size_t>(words_));
  }
  void add(const std::string& alleles, int32_t count) {
    ++nhaps_;
    const std::vector<int8_t> a = codes(alleles);
    for (size_t i = 0; i < a.size(); ++i)
      write_library_allele(view(), nhaps_, static_cast<long>(i), a[i]);
    hapcount_[static_cast<size_t>(nhaps_ - 1)] = count;
  }
  SegmentLibrary view() {
    return {haps_.data(), search_.data(), happos_.data(), hapcount_.data(), hapord_.data(),
            &nhaps_,      maxlen_,        words_,         maxhap_};
  }
  // Whether the packed layout of every haplotype, in use or not, is the packing of its alleles
  // over the whole haplotype length, at its position in the search order, happos being the
  // inverse of hapord.
  bool packed_agrees() {
    std::vector<AlleleWord> want(static_cast<size_t>(words_));
    for (int32_t p = 1; p <= maxhap_; ++p) {
      const int32_t h = hapord_[static_cast<size_t>(p)];
      if (happos_[static_cast<size_t>(h - 1)] != p) return false;
      pack_alleles(hap(h), maxlen_, want.data());
      for (long w = 0; w < words_; ++w) {
        const uint64_t used = first_loci(maxlen_ - w * kLociPerWord);
        const AlleleWord g = as_allele_word(search_[static_cast<size_t>((p - 1) * words_ + w)]);
        if (((g.known ^ want[static_cast<size_t>(w)].known) & used) != 0 ||
            ((g.second ^ want[static_cast<size_t>(w)].second) & used) != 0)
          return false;
      }
    }
    return true;
  }
  // Calls matchhap on geno (a digit string); the genotype as matchhap left it goes to geno_out.
  // Mode 0 is the pedigree mode, 1 the early one, and 2 the library alone: the pedigree mode
  // without candidates, as pedigree pass 1 calls it.
  MatchResult match(const std::string& geno, int32_t mode, float errate,
                    const CandidateList& cand = {}) {
    geno_ = codes(geno);
    found = {};
    const bool library_alone = mode == kLibraryAlone;
    return matchhap(geno_.data(), view(), library_alone ? CandidateList{} : cand,
                    static_cast<int32_t>(geno_.size()), found,
                    library_alone ? MatchMode::pedigree : static_cast<MatchMode>(mode), errate,
                    scratch_);
  }
  static constexpr int32_t kLibraryAlone = 2;
  std::string geno_out() const { return text(geno_.data(), static_cast<long>(geno_.size())); }
  std::string alleles(int32_t h, long n) { return text(hap(h), n); }
  int32_t count(int32_t h) const { return hapcount_[static_cast<size_t>(h - 1)]; }
  int32_t nhaps() const { return nhaps_; }
  // "position: number alleles count" for every position in use, joined by "; ".
  std::string listing(long n) {
    std::string s;
    for (int32_t p = 1; p <= nhaps_; ++p) {
      const int32_t h = hapord_[static_cast<size_t>(p)];
      if (p > 1) s += "; ";
      s += std::to_string(p) + ": " + std::to_string(h) + " " + alleles(h, n) + " " +
           std::to_string(count(h));
    }
    return s;
  }
  // Positions 0..maxhap of the search order.
  std::vector<int32_t> order() const { return hapord_; }
  HapPair found{};

 private:
  int8_t* hap(int32_t h) { return haps_.data() + (h - 1) * maxlen_; }
  int32_t maxlen_, maxhap_, nhaps_ = 0;
  long words_;
  std::vector<int8_t> haps_, geno_;
  std::vector<SearchWord> search_;
  std::vector<int32_t> happos_, hapcount_, hapord_;
  PhasingScratch::Thread scratch_;
};

TEST(Matchhap, EarlyModeBuildsTheLibraryAndMovesOftenChosenHaplotypesForward) {
  // Six animals in one segment of 5 loci, mode 1, starting from an empty library.
  struct Call {
    const char* geno;
    HapPair found;
    const char* library;
  } calls[] = {
      {"01215", {1, 1}, "1: 1 01211 2"},
      {"00220", {1, 1}, "1: 1 00220 4"},
      {"01210", {1, 2}, "1: 1 00220 5; 2: 2 02200 1"},
      {"02200", {2, 2}, "1: 1 00220 5; 2: 2 02200 3"},
      {"02200", {2, 2}, "1: 1 00220 5; 2: 2 02200 5"},
      {"02200", {2, 2}, "1: 2 02200 7; 2: 1 00220 5"},
  };
  Library lib(5, 10);
  for (const Call& c : calls) {
    ASSERT_EQ(lib.match(c.geno, 1, 0.02f), MatchResult::chosen);
    EXPECT_EQ(lib.found, c.found) << c.geno;
    EXPECT_EQ(lib.listing(5), c.library) << c.geno;
  }
}

TEST(Matchhap, CandidatesTolerateAnErrorWithinTheAllowance) {
  CandidateList cand{};
  cand[1] = 1;
  cand[9] = 2;
  struct Case {
    float errate;
    HapPair found;
    const char* geno_after;
    const char* hap1;
    int32_t counts[3];
  } cases[] = {
      // Locus 5 conflicts with haplotype 1: one error allowed at 4 x 0.25; it becomes missing,
      // and haplotype 1's unknown allele at locus 2 is filled from the genotype and haplotype 2.
      {0.25f, {1, 2}, "112252", "002202", {4, 3, 0}},
      // Not allowed at 4 x 0.02: both candidates and both scans reject, a new haplotype is both.
      {0.02f, {3, 3}, "112222", "012202", {3, 2, 2}},
  };
  for (const Case& c : cases) {
    Library lib(6, 5);
    lib.add("012202", 3);
    lib.add("222202", 2);
    ASSERT_EQ(lib.match("112222", 0, c.errate, cand), MatchResult::chosen);
    EXPECT_EQ(lib.found, c.found) << c.errate;
    EXPECT_EQ(lib.geno_out(), c.geno_after) << c.errate;
    EXPECT_EQ(lib.alleles(1, 6), c.hap1) << c.errate;
    for (int32_t h = 1; h <= 3; ++h) EXPECT_EQ(lib.count(h), c.counts[h - 1]) << c.errate;
  }
  Library lib(6, 5);
  lib.add("012202", 3);
  lib.add("222202", 2);
  ASSERT_EQ(lib.match("112222", 0, 0.02f, cand), MatchResult::chosen);
  EXPECT_EQ(lib.alleles(3, 6), "112222");
}

TEST(Matchhap, ErrorAllowanceFollowsSinglePrecisionProductOfRemainingLoci) {
  // A homozygous genotype of n loci against a haplotype with k conflicts, searched with the
  // allowance (mode 2): accepted exactly when k <= n x errate in single precision.
  struct Case {
    float errate;
    int n;
    int tolerated;
  } cases[] = {
      {0.02f, 49, 0},  {0.02f, 50, 1},  {0.02f, 99, 1},  {0.02f, 100, 2}, {0.01f, 99, 0},
      {0.01f, 100, 1}, {0.01f, 199, 1}, {0.01f, 200, 2}, {0.0f, 1000, 0},
  };
  for (const Case& c : cases) {
    for (int k = c.tolerated; k <= c.tolerated + 1; ++k) {
      Library lib(c.n, 3);
      lib.add(std::string(static_cast<size_t>(k), '2') + std::string(c.n - k, '0'), 1);
      ASSERT_EQ(lib.match(std::string(static_cast<size_t>(c.n), '0'), 2, c.errate),
                MatchResult::chosen);
      const bool accepted = lib.found[0] == 1;
      EXPECT_EQ(accepted, k <= c.tolerated) << c.errate << " n " << c.n << " k " << k;
      if (accepted) {
        EXPECT_EQ(lib.geno_out().substr(0, static_cast<size_t>(k)),
                  std::string(static_cast<size_t>(k), '5'));
      }
    }
  }
}

TEST(Matchhap, UnknownAllelesMetBeforeAConflictShrinkTheAllowance) {
  // 50 homozygous loci, errate 0.02: one conflict is tolerated while 50 homozygous loci remain
  // unmet by an unknown allele, not once an unknown allele came first.
  const std::string geno(50, '0');
  struct Case {
    const char* head;
    bool accepted;
  } cases[] = {{"21", true}, {"12", false}};
  for (const Case& c : cases) {
    Library lib(50, 3);
    lib.add(c.head + std::string(48, '0'), 1);
    ASSERT_EQ(lib.match(geno, 2, 0.02f), MatchResult::chosen);
    EXPECT_EQ(lib.found[0] == 1, c.accepted) << c.head;
    if (c.accepted) {
      // The conflicting genotype becomes missing; the unknown allele is filled.
      EXPECT_EQ(lib.alleles(1, 50), "20" + std::string(48, '0'));
      EXPECT_EQ(lib.geno_out(), "5" + std::string(49, '0'));
    }
  }
}

TEST(Matchhap, TrialRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> library;
    const char* geno;
    int32_t mode;
    float errate;
    HapPair found;
    const char* hap1_after;  // haplotype 1 after the call
  } cases[] = {
      // Nothing can conflict and the all-unknown rule needs a homozygous locus; the complement
      // 2 0 1 0 then needs a new haplotype.
      {"every locus heterozygous or missing: the first haplotype fits",
       {{"0202", 1}},
       "1151",
       1,
       0.0f,
       {1, 2},
       "0202"},
      {"unknown at every homozygous locus: rejected",
       {{"1110", 1}},
       "0021",
       1,
       0.0f,
       {2, 2},
       "1110"},
      {"one known allele at a homozygous locus: accepted, the others filled",
       {{"1120", 1}},
       "0021",
       1,
       0.0f,
       {1, 2},
       "0020"},
      {"mode 1 rejects a single conflict however large the allowance",
       {{"2000", 1}},
       "0000",
       1,
       1.0f,
       {2, 2},
       "2000"},
      {"mode 0 without candidates searches the library with the allowance",
       {{"20000000000", 1}},
       "00000000000",
       0,
       0.1f,
       {1, 1},
       "20000000000"},
      {"the same haplotype twice leaves an unknown allele at a heterozygous locus",
       {{"0101", 1}},
       "0101",
       2,
       0.0f,
       {1, 1},
       "0101"},
  };
  for (const Case& c : cases) {
    Library lib(12, 5);
    for (const auto& [alleles, count] : c.library) lib.add(alleles, count);
    const long n = static_cast<long>(std::string(c.geno).size());
    ASSERT_EQ(lib.match(c.geno, c.mode, c.errate), MatchResult::chosen) << c.name;
    EXPECT_EQ(lib.found, c.found) << c.name;
    EXPECT_EQ(lib.alleles(1, n), c.hap1_after) << c.name;
  }
}

TEST(Matchhap, NewHaplotypeIsTheWorkingGenotypeAndItsOwnComplement) {
  Library lib(6, 4);
  ASSERT_EQ(lib.match("012510", 1, 0.0f), MatchResult::chosen);
  EXPECT_EQ(lib.found, (HapPair{1, 1}));
  EXPECT_EQ(lib.alleles(1, 6), "012110");
  EXPECT_EQ(lib.count(1), 2);
  EXPECT_EQ(lib.nhaps(), 1);

  Library het(4, 4);
  ASSERT_EQ(het.match("1151", 1, 0.0f), MatchResult::chosen);
  EXPECT_EQ(het.found, (HapPair{1, 1}));
  EXPECT_EQ(het.alleles(1, 4), "1111");
}

TEST(Matchhap, CandidateSlotsBySide) {
  // Genotype 0121 is haplotypes 1 and 2 (once filled); haplotype 3 fits the complement of 1.
  struct Case {
    const char* name;
    const char* geno;
    std::vector<std::pair<size_t, int32_t>> slots;
    HapPair found;
  } cases[] = {
      // After a side-1 choice the other side-1 slots are passed over, even a fitting one.
      {"side 1 then side 2", "0121", {{1, 1}, {2, 3}, {9, 2}}, {1, 2}},
      // After a side-2 first choice the later side-2 slots are still tried.
      {"side 2 twice", "0121", {{9, 1}, {10, 3}}, {1, 3}},
      {"the same number in slots 1 and 9", "0020", {{1, 1}, {9, 1}}, {1, 1}},
      // Numbers beyond the library are empty slots; the scans then find 1 and 2.
      {"numbers beyond the library", "0121", {{1, 7}, {9, -1}}, {1, 2}},
      // After one candidate the whole library is searched from position 1 for the second.
      {"one candidate then the library", "0121", {{5, 2}}, {2, 1}},
  };
  for (const Case& c : cases) {
    Library lib(4, 8);
    lib.add("0011", 1);
    lib.add("0211", 1);
    lib.add("0221", 1);
    CandidateList cand{};
    for (const auto& [slot, h] : c.slots) cand[slot] = h;
    ASSERT_EQ(lib.match(c.geno, 0, 0.0f, cand), MatchResult::chosen) << c.name;
    EXPECT_EQ(lib.found, c.found) << c.name;
    EXPECT_EQ(lib.nhaps(), 3) << c.name;
  }
}

TEST(Matchhap, FullLibraryOverflowsWithoutWritingPastItsCapacity) {
  struct Case {
    const char* name;
    int32_t maxhap;
    std::vector<const char*> library;
    const char* geno;
    MatchResult result;
  } cases[] = {
      {"every haplotype fails the first scan", 2, {"22", "20"}, "00", MatchResult::overflow},
      {"the new haplotype takes the last slot", 3, {"22", "20"}, "00", MatchResult::chosen},
      // 22 is the first; its complement 20 fits neither 22 nor 02.
      {"every haplotype fails the second scan", 2, {"22", "02"}, "21", MatchResult::overflow},
  };
  for (const Case& c : cases) {
    Library lib(2, c.maxhap);
    for (const char* h : c.library) lib.add(h, 1);
    EXPECT_EQ(lib.match(c.geno, 1, 0.0f), c.result) << c.name;
    if (c.result == MatchResult::chosen) {
      EXPECT_EQ(lib.nhaps(), 3) << c.name;
      EXPECT_EQ(lib.found, (HapPair{3, 3})) << c.name;
      EXPECT_EQ(lib.count(3), 2) << c.name;
    } else {
      EXPECT_EQ(lib.nhaps(), c.maxhap) << c.name;
    }
  }
}

// A plain locus-by-locus reading of the matching rules, 1-based, to hold the blocked trial of
// matchhap to. Library overflow returns at once, as matchhap does.
struct PlainLibrary {
  int32_t maxlen, maxhap, nhaps = 0;
  std::vector<int8_t> haps;
  std::vector<int32_t> count, ord;
  int8_t& at(int32_t i, int32_t h) { return haps[static_cast<size_t>((h - 1) * maxlen + i - 1)]; }
};

MatchResult plain_matchhap(std::vector<int8_t>& geno, PlainLibrary& L, const CandidateList& cand,
                           HapPair& found, int32_t mode, float errate) {
  const int32_t nloc = static_cast<int32_t>(geno.size());
  auto g = [&](int32_t i) -> int8_t& { return geno[static_cast<size_t>(i - 1)]; };
  std::vector<int32_t> work(static_cast<size_t>(nloc) + 1), errpos(work.size()),
      fillpos(work.size());
  auto nhomo_of = [&] {
    int32_t n = 0;
    for (int32_t i = 1; i <= nloc; ++i) n += work[static_cast<size_t>(i)] != 1;
    return n;
  };
  for (int32_t i = 1; i <= nloc; ++i) work[static_cast<size_t>(i)] = g(i) == 5 ? 1 : g(i);
  int32_t nhomo = nhomo_of(), nfound = 0, nerr = 0, nfill = 0, minpos = 0, scanstart = 0;
  auto trial = [&](int32_t h) {
    int32_t rem = nhomo;
    nerr = nfill = 0;
    for (int32_t i = 1; i <= nloc; ++i) {
      const int32_t w = work[static_cast<size_t>(i)], x = L.at(i, h);
      if (std::abs(w - x) >= 2) {
        if (static_cast<float>(nerr + 1) > static_cast<float>(rem) * errate) return false;
        ++nerr;
        if (mode == 1) return false;
        errpos[static_cast<size_t>(nerr)] = i;
      } else if (x == 1 && w != 1) {
        fillpos[static_cast<size_t>(++nfill)] = i;
        --rem;
      }
    }
    return !(nhomo > 0 && nfill == nhomo);
  };
  auto accept = [&](int32_t h, int32_t p, int32_t u) {
    for (int32_t j = 1; j <= nerr; ++j) g(errpos[static_cast<size_t>(j)]) = 5;
    for (int32_t j = 1; j <= nfill; ++j) {
      const int32_t i = fillpos[static_cast<size_t>(j)];
      L.at(i, h) = static_cast<int8_t>(work[static_cast<size_t>(i)]);
    }
    ++L.count[static_cast<size_t>(h)];
    found[static_cast<size_t>(nfound++)] = h;
    for (int32_t i = 1; i <= nloc; ++i) {
      int32_t& w = work[static_cast<size_t>(i)];
      w = g(i) == 5 ? 1 : 2 * w - L.at(i, h);
    }
    nhomo = nhomo_of();
    int32_t where = p;
    if (mode == 1 && u >= 17 && minpos >= 1 &&
        L.count[static_cast<size_t>(h)] >
            L.count[static_cast<size_t>(L.ord[static_cast<size_t>(minpos)])]) {
      std::swap(L.ord[static_cast<size_t>(minpos)], L.ord[static_cast<size_t>(p)]);
      where = minpos;
    }
    if (u == 17) scanstart = where;
  };
  for (int32_t u = mode == 0 ? 1 : 17; u <= 18 && nfound < 2; ++u) {
    if (u <= 16) {
      const int32_t h = cand[static_cast<size_t>(u)];
      if (h <= 0 || h > L.nhaps || (u <= 8 && nfound == 1)) continue;
      if (trial(h)) accept(h, h, u);
      continue;
    }
    int32_t least = 99999999;
    minpos = 0;
    bool chosen = false;
    for (int32_t p = u == 17 ? 1 : scanstart; p <= L.nhaps && !chosen; ++p) {
      const int32_t h = L.ord[static_cast<size_t>(p)];
      if (h == 0) continue;
      if (L.count[static_cast<size_t>(h)] < least) {
        least = L.count[static_cast<size_t>(h)];
        minpos = p;
      }
      if (trial(h)) {
        accept(h, p, u);
        chosen = true;
      }
    }
    if (chosen) continue;
    const int32_t k = L.nhaps + 1;
    if (k > L.maxhap) return MatchResult::overflow;
    L.nhaps = k;
    found[static_cast<size_t>(nfound++)] = k;
    L.count[static_cast<size_t>(k)] = 1;
    for (int32_t i = 1; i <= nloc; ++i)
      L.at(i, k) = static_cast<int8_t>(work[static_cast<size_t>(i)]);
    if (u == 17) scanstart = k;
  }
  std::vector<int32_t> t(static_cast<size_t>(nloc) + 1);
  for (int32_t i = 1; i <= nloc; ++i) {
    const int32_t x2 = L.at(i, found[1]);
    t[static_cast<size_t>(i)] = (g(i) == 5 || x2 == 1) ? 1 : 2 * g(i) - x2;
    if (std::abs(t[static_cast<size_t>(i)] - L.at(i, found[0])) >= 2) return MatchResult::chosen;
  }
  for (int32_t i = 1; i <= nloc; ++i)
    if (L.at(i, found[0]) == 1 && t[static_cast<size_t>(i)] != 1)
      L.at(i, found[0]) = static_cast<int8_t>(t[static_cast<size_t>(i)]);
  return MatchResult::chosen;
}

TEST(Matchhap, AgreesWithAPlainReadingOfTheRulesOnRandomLibraries) {
  // Libraries grown by a stream of related genotypes (two of a few founder haplotypes, with
  // missing codes and errors), in every mode, over lengths of one or several 64-locus words, on
  // word boundaries and off them, with haplotypes as long as the segment or longer. The library
  // is built through write_library_allele; its packed layout must stay the packing of its alleles.
  std::mt19937 rng(12345);
  auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const float rates[] = {0.0f, 0.02f, 0.05f, 0.25f};
  const int32_t boundaries[] = {63, 64, 65, 127, 128, 129, 192};
  long compared = 0, tolerated = 0;
  // Rounds from 240 on grow libraries of a few hundred haplotypes as a step does: early-mode
  // calls that reorder the library and its search-ordered copy, then calls with the allowance.
  long large_libraries = 0;
  for (int round = 0; round < 300; ++round) {
    const bool step_like = round >= 240;
    const int32_t nloc = round % 3 == 0   ? 1 + uniform(70)
                         : round % 3 == 1 ? boundaries[uniform(7)]
                                          : 1 + uniform(260);
    const int32_t maxlen = nloc + (uniform(2) == 0 ? uniform(3) : uniform(130));
    const int32_t maxhap = step_like ? 100 + uniform(300) : 4 + uniform(30);
    const int32_t round_mode = uniform(3);
    const float errate = rates[uniform(4)];
    std::vector<std::vector<int8_t>> founders(
        static_cast<size_t>(step_like ? 8 + uniform(30) : 2 + uniform(4)));
    for (auto& f : founders)
      for (int32_t i = 0; i < nloc; ++i) f.push_back(static_cast<int8_t>(2 * uniform(2)));

    PlainLibrary plain{maxlen,
                       maxhap,
                       0,
                       std::vector<int8_t>(static_cast<size_t>(maxlen * maxhap)),
                       std::vector<int32_t>(static_cast<size_t>(maxhap) + 1),
                       std::vector<int32_t>(static_cast<size_t>(maxhap) + 1)};
    Library fast(maxlen, maxhap);
    std::vector<int32_t>& ord = plain.ord;
    for (int32_t p = 1; p <= maxhap; ++p) ord[static_cast<size_t>(p)] = p;

    for (int call = 0; call < (step_like ? 200 : 40); ++call) {
      const int32_t mode = !step_like ? round_mode : call < 60 ? 1 : 2 * uniform(2);
      std::string geno;
      const auto& f1 = founders[static_cast<size_t>(uniform(static_cast<int>(founders.size())))];
      const auto& f2 = founders[static_cast<size_t>(uniform(static_cast<int>(founders.size())))];
      for (int32_t i = 0; i < nloc; ++i) {
        int code = (f1[static_cast<size_t>(i)] + f2[static_cast<size_t>(i)]) / 2;
        const int r = uniform(100);
        if (r < 8)
          code = 5;
        else if (r < 12)
          code = uniform(3);
        geno.push_back(static_cast<char>('0' + code));
      }
      CandidateList cand{};
      for (size_t u = 1; u <= 16; ++u)
        if (uniform(4) == 0) cand[u] = uniform(plain.nhaps + 3) - 1;

      std::vector<int8_t> plain_geno = codes(geno);
      HapPair plain_found{};
      const MatchResult want = plain_matchhap(plain_geno, plain, cand, plain_found, mode, errate);
      const MatchResult got = fast.match(geno, mode, errate, cand);
      ASSERT_EQ(got, want) << "round " << round << " call " << call;
      ASSERT_TRUE(fast.packed_agrees()) << "round " << round << " call " << call;
      if (got == MatchResult::overflow) break;
      tolerated += fast.geno_out() != geno;
      ASSERT_EQ(fast.found, plain_found) << "round " << round << " call " << call;
      ASSERT_EQ(fast.geno_out(), text(plain_geno.data(), nloc)) << "round " << round;
      ASSERT_EQ(fast.nhaps(), plain.nhaps) << "round " << round;
      for (int32_t h = 1; h <= plain.nhaps; ++h) {
        ASSERT_EQ(fast.alleles(h, nloc), text(&plain.at(1, h), nloc)) << "round " << round;
        ASSERT_EQ(fast.count(h), plain.count[static_cast<size_t>(h)]) << "round " << round;
      }
      ASSERT_EQ(fast.order(), std::vector<int32_t>(ord.begin(), ord.end())) << "round " << round;
      ++compared;
      if (step_like) large_libraries += fast.nhaps() > 64;
    }
  }
  EXPECT_GT(compared, 4000);
  EXPECT_GT(large_libraries, 1000);  // calls on libraries of more than 64 haplotypes
  EXPECT_GT(tolerated, 100);  // accepted haplotypes with conflicts turned into missing genotypes
}

TEST(Matchhap, PackedLibraryIsKeptByTheWriteFunctionAndRebuiltByTheClearing) {
  // Haplotypes of 150 loci (three words, the last one partly used) in three segments.
  RunState rs;
  rs.seg.nseg = 3;
  rs.seg.maxlen = 150;
  rs.opt.maxhap = 6;
  rs.an.maxped = 1;
  rs.map.nloci = 450;
  size_step_tables(rs);
  clear_step_tables(rs);
  // The search-ordered copy follows hapord and is the packing of haps there.
  auto follows_order = [&rs] {
    std::vector<AlleleWord> want(3);
    for (long s = 1; s <= 3; ++s)
      for (long p = 1; p <= 6; ++p) {
        const int32_t h = rs.st.hapord(p, s);
        if (rs.st.happos(h, s) != p) return false;
        pack_alleles(rs.st.haps.column(h, s), 150, want.data());
        for (long w = 0; w < 3; ++w) {
          // Bits past the haplotype length (22 of the third word) are never read.
          const uint64_t used = w == 2 ? first_loci(150 - 128) : ~uint64_t{0};
          const AlleleWord got = as_allele_word(rs.st.haps_search.row(p, s)[w]);
          if (((got.known ^ want[static_cast<size_t>(w)].known) & used) != 0 ||
              ((got.second ^ want[static_cast<size_t>(w)].second) & used) != 0)
            return false;
        }
      }
    return true;
  };
  std::mt19937 rng(7);
  auto write_some = [&](bool through_set_hap_allele) {
    for (int k = 0; k < 2000; ++k) {
      const long i = 1 + static_cast<long>(rng() % 150), h = 1 + static_cast<long>(rng() % 6);
      const long s = 1 + static_cast<long>(rng() % 3);
      const auto a = static_cast<int8_t>(rng() % 3);
      if (through_set_hap_allele)
        set_hap_allele(rs.st, i, h, s, a);
      else
        rs.st.haps(i, h, s) = a;
    }
  };
  write_some(true);
  EXPECT_TRUE(follows_order());  // kept by set_hap_allele alone
  // An order other than the identity, as the early iterations' exchanges leave it.
  for (long s = 1; s <= 3; ++s)
    for (long p = 1; p <= 6; ++p) {
      rs.st.hapord(p, s) = static_cast<int32_t>(7 - p);
      rs.st.happos(7 - p, s) = static_cast<int32_t>(p);
    }
  EXPECT_FALSE(follows_order());
  clear_step_tables(rs);
  EXPECT_EQ(rs.st.hapord(2, 1), 2);
  EXPECT_TRUE(follows_order());
  // A warm start writes haps alone, before the clearing.
  write_some(false);
  EXPECT_FALSE(follows_order());
  clear_step_tables(rs);
  EXPECT_TRUE(follows_order());
  set_hap_allele(rs.st, 5, 2, 1, 2);
  EXPECT_TRUE(follows_order());
}

}  // namespace
}  // namespace segfill
