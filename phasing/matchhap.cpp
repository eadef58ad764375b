#include "phasing/matchhap.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace segfill {

namespace {

constexpr int32_t kSideOneLastSlot = 8;
constexpr int32_t kLastSlot = 16;
constexpr int32_t kNoCountYet = 99999999;  // the least count met, before a scan's first position

enum class Source { candidate, first_scan, second_scan };

// The allele at locus i of a packed word (0-based within the word): 0, 2, or 1 when unknown.
int8_t allele_at(AlleleWord w, int32_t i) {
  const uint64_t bit = locus_bit(i);
  return (w.known & bit) == 0 ? kUnknownAllele : (w.second & bit) != 0 ? 2 : 0;
}

// Where a haplotype conflicts with a working genotype (or a genotype): both known, they differ.
uint64_t conflicts_of(AlleleWord work, AlleleWord x) {
  return work.known & x.known & (work.second ^ x.second);
}
// Where the haplotype's allele is unknown at a homozygous locus of work.
uint64_t fills_of(AlleleWord work, AlleleWord x) { return work.known & ~x.known; }

// The state of one call, all of it bit-packed, 64 loci a word. work holds, per locus, the allele
// the haplotype sought must carry (known, 0 or 2) or unknown where either fits; after each
// acceptance it becomes the complement that the other haplotype must fit. The genotype codes
// are kept packed beside the caller's bytes: codes 0 and 2 in geno, code 5 in missing (with the
// loci past the segment's end, so that nothing happens there).
class Matcher {
 public:
  Matcher(int8_t* geno, const SegmentLibrary& lib, int32_t nloc, HapPair& found, MatchMode mode,
          float errate, PhasingScratch::Thread& scratch)
      : geno_bytes_(geno),
        lib_(lib),
        nloc_(nloc),
        nwords_(static_cast<int32_t>(words_for_loci(nloc))),
        found_(found),
        mode_(mode),
        errate_(errate),
        work_(scratch.work.data()),
        geno_(scratch.geno.data()),
        missing_(scratch.missing.data()) {}

  MatchResult run(const CandidateList& cand) {
    nhomo_ = 0;
    for (int32_t w = 0; w < nwords_; ++w) {
      const int8_t* g = geno_bytes_ + w * kLociPerWord;
      const long len = std::min<long>(nloc_ - w * kLociPerWord, kLociPerWord);
      const uint64_t two = equal_bits(g, len, 2);
      geno_[w] = {equal_bits(g, len, 0) | two, two};
      missing_[w] = equal_bits(g, len, kMissing) | ~first_loci(len);
      work_[w] = geno_[w];
      nhomo_ += count_bits(work_[w].known);
    }
    bound_the_allowance();
    if (mode_ == MatchMode::pedigree) try_candidates(cand);
    if (nfound_ < 2 && !scan(1, Source::first_scan)) return MatchResult::overflow;
    if (nfound_ < 2 && !scan(scanstart_, Source::second_scan)) return MatchResult::overflow;
    final_fill();
    return MatchResult::chosen;
  }

 private:
  // Every allele matchhap writes goes to both layouts of the library.
  void set_allele(int32_t h, int32_t i, int8_t a) const { write_library_allele(lib_, h, i, a); }
  const SearchWord* search_row(int32_t p) const {
    return lib_.search + (p - 1) * lib_.packed_stride;
  }
  // Haplotype h's alleles where the scan reads them.
  const SearchWord* search_hap(int32_t h) const { return search_row(lib_.happos[h - 1]); }
  int32_t& count(int32_t h) const { return lib_.hapcount[h - 1]; }

  void try_candidates(const CandidateList& cand) {
    for (int32_t u = 1; u <= kLastSlot && nfound_ < 2; ++u) {
      const int32_t h = cand[static_cast<size_t>(u)];
      if (h <= 0 || h > *lib_.nhaps) continue;
      // Once one haplotype is chosen, the second comes from the other parent's slots.
      if (u <= kSideOneLastSlot && nfound_ == 1) continue;
      if (trial(search_hap(h))) accept(h, h, Source::candidate);
    }
  }

  // Positions first..nhaps in search order until one is accepted; a new haplotype otherwise.
  // False on overflow.
  bool scan(int32_t first, Source src) {
    int32_t least = kNoCountYet;
    minpos_ = 0;
    const int32_t last = *lib_.nhaps;
    // Only the early mode's exchange uses the least-used position.
    const bool track_least = mode_ == MatchMode::early;
    const SearchWord* row = first <= last ? search_row(first) : nullptr;
    for (int32_t p = first; p <= last; ++p, row += lib_.packed_stride) {
      const int32_t h = lib_.hapord[p];
      if (h <= 0) continue;
      if (track_least && count(h) < least) {
        least = count(h);
        minpos_ = p;
      }
      if (trial(row)) {
        accept(h, p, src);
        return true;
      }
    }
    return add_new_haplotype(src);
  }

  // Whether haplotype h fits work, taking the loci in ascending order: a conflict where work is
  // homozygous and h carries the other allele; a fill where work is homozygous and h's allele is
  // unknown. The k-th conflict is tolerated while k <= rem * errate in single precision, rem
  // being the homozygous loci not yet met by a fill; the early mode tolerates none.
  //
  // A word without a conflict costs a few instructions whatever its fills, since only their
  // number matters here; the loci are listed again only when the haplotype is accepted.
  bool trial(const SearchWord* hap) const {
    if (most_tolerated_ < 0) return exact_trial(hap);
    int32_t left = most_tolerated_;  // conflicts the bound still lets through
    uint64_t supported = 0;          // homozygous loci where the allele is known
    for (int32_t w = 0; w < nwords_; ++w) {
      const AlleleWord x = as_allele_word(hap[w]);
      // Counted one by one: most words that conflict at all end the trial at the first.
      for (uint64_t c = conflicts_of(work_[w], x); c != 0; c &= c - 1)
        if (left-- == 0) return false;
      supported |= work_[w].known & x.known;
    }
    // Without a conflict the allowance plays no part; only the all-unknown rule is left.
    if (left == most_tolerated_) return nhomo_ == 0 || supported != 0;
    return exact_trial(hap);
  }

  // More conflicts than this are rejected by the trial wherever they fall, since the allowance
  // at a conflict, rem * errate, is never above nhomo * errate; -1 where no small bound holds
  // (an allowance of many conflicts, or an errate that is not a finite number).
  void bound_the_allowance() {
    constexpr int32_t kMostBounded = 8;
    most_tolerated_ = 0;
    if (mode_ == MatchMode::early) return;
    if (!std::isfinite(errate_)) {
      most_tolerated_ = -1;
      return;
    }
    const float allowance = static_cast<float>(nhomo_) * errate_;
    while (static_cast<float>(most_tolerated_ + 1) <= allowance)
      if (++most_tolerated_ > kMostBounded) {
        most_tolerated_ = -1;
        return;
      }
  }

  bool exact_trial(const SearchWord* hap) const {
    int32_t rem = nhomo_, nerr = 0;
    for (int32_t w = 0; w < nwords_; ++w) {
      const AlleleWord x = as_allele_word(hap[w]);
      const uint64_t conflicts = conflicts_of(work_[w], x);
      const uint64_t fills = fills_of(work_[w], x);
      if (conflicts != 0) {
        if (mode_ == MatchMode::early) return false;
        for (uint64_t c = conflicts; c != 0; c &= c - 1) {
          const uint64_t before = (c & (~c + 1)) - 1;  // the word's loci before this conflict
          const int32_t r = rem - count_bits(fills & before);
          if (static_cast<float>(nerr + 1) > static_cast<float>(r) * errate_) return false;
          ++nerr;
        }
      }
      rem -= count_bits(fills);
    }
    // Unknown at every homozygous locus: nothing supports the haplotype.
    return nhomo_ == 0 || rem != 0;
  }

  // p is h's position in the search order (h itself for a candidate).
  void accept(int32_t h, int32_t p, Source src) {
    const SearchWord* x = search_hap(h);
    nhomo_ = 0;
    for (int32_t w = 0; w < nwords_; ++w) {
      const AlleleWord a = work_[w];
      // The trial's conflicts become missing genotypes; its fills take work's allele.
      const AlleleWord before_fills = as_allele_word(x[w]);
      const uint64_t conflicts = conflicts_of(a, before_fills);
      for (uint64_t c = conflicts; c != 0; c &= c - 1)
        geno_bytes_[w * kLociPerWord + __builtin_ctzll(c)] = kMissing;
      geno_[w].known &= ~conflicts;
      geno_[w].second &= ~conflicts;
      missing_[w] |= conflicts;
      for (uint64_t f = fills_of(a, before_fills); f != 0; f &= f - 1) {
        const int32_t k = __builtin_ctzll(f);
        set_allele(h, w * kLociPerWord + k, allele_at(a, k));
      }
      // The complement 2 * work - x, unknown at missing genotypes: where work is homozygous, x
      // now carries the same allele (the conflicts are missing); elsewhere 2 - x.
      const AlleleWord b = as_allele_word(x[w]);
      const uint64_t kept = ~missing_[w];
      work_[w] = {kept & (a.known | b.known),
                  kept & ((a.known & a.second) | (~a.known & b.known & ~b.second))};
      nhomo_ += count_bits(work_[w].known);
    }
    bound_the_allowance();
    ++count(h);
    found_[static_cast<size_t>(nfound_++)] = h;

    int32_t at = p;
    if (mode_ == MatchMode::early && src != Source::candidate && minpos_ >= 1) {
      // An often-chosen haplotype moves to the first least-used position of the scan.
      if (count(h) > count(lib_.hapord[minpos_])) {
        exchange_positions(minpos_, p);
        at = minpos_;
      }
    }
    if (src == Source::first_scan) scanstart_ = at;
  }

  // Two positions of the search order, with their rows of the search-ordered copy.
  void exchange_positions(int32_t p, int32_t q) const {
    int32_t& hp = lib_.hapord[p];
    int32_t& hq = lib_.hapord[q];
    std::swap(hp, hq);
    lib_.happos[hp - 1] = p;
    lib_.happos[hq - 1] = q;
    std::swap_ranges(lib_.search + (p - 1) * lib_.packed_stride,
                     lib_.search + p * lib_.packed_stride,
                     lib_.search + (q - 1) * lib_.packed_stride);
  }

  // The working genotype as a new haplotype: homozygous loci carry their allele, the others an
  // unknown one. False, with nothing written, when the library is full.
  bool add_new_haplotype(Source src) {
    const int32_t k = *lib_.nhaps + 1;
    if (k > lib_.maxhap) return false;
    *lib_.nhaps = k;
    found_[static_cast<size_t>(nfound_++)] = k;
    count(k) = 1;
    for (int32_t i = 0; i < nloc_; ++i)
      set_allele(k, i, allele_at(work_[i / kLociPerWord], i % kLociPerWord));
    if (src == Source::first_scan) scanstart_ = k;
    return true;
  }

  // Unknown alleles of the first haplotype from the genotype and the second, t = 2 * geno - x2
  // (unknown where either is), unless t contradicts the first haplotype somewhere. t is kept in
  // work between the check and the fill.
  void final_fill() {
    const SearchWord* x1 = search_hap(found_[0]);
    const SearchWord* x2 = search_hap(found_[1]);
    for (int32_t w = 0; w < nwords_; ++w) {
      const AlleleWord g = geno_[w];
      const AlleleWord y = as_allele_word(x2[w]);
      const uint64_t known = ~missing_[w] & y.known;
      const uint64_t het = ~g.known & ~missing_[w];
      // A homozygous genotype against the other allele gives t = -2 or 4: a conflict whatever
      // the first haplotype holds.
      const uint64_t outside = known & conflicts_of(g, y);
      const AlleleWord t{known, known & ((g.known & g.second) | (het & ~y.second))};
      if ((outside | conflicts_of(t, as_allele_word(x1[w]))) != 0) return;
      work_[w] = t;
    }
    for (int32_t w = 0; w < nwords_; ++w)
      for (uint64_t f = fills_of(work_[w], as_allele_word(x1[w])); f != 0; f &= f - 1) {
        const int32_t k = __builtin_ctzll(f);
        set_allele(found_[0], w * kLociPerWord + k, allele_at(work_[w], k));
      }
  }

  int8_t* geno_bytes_;
  const SegmentLibrary& lib_;
  const int32_t nloc_;
  const int32_t nwords_;
  HapPair& found_;
  const MatchMode mode_;
  const float errate_;
  AlleleWord* work_;
  AlleleWord* geno_;
  uint64_t* missing_;
  int32_t nhomo_ = 0, nfound_ = 0;
  int32_t most_tolerated_ = 0;  // conflicts the allowance can ever tolerate at this nhomo_
  int32_t minpos_ = 0, scanstart_ = 0;
};

}  // namespace

SegmentLibrary segment_library(RunState& rs, long s) {
  StepTables& st = rs.st;
  return SegmentLibrary{st.haps.column(1, s),
                        st.haps_search.row(1, s),
                        st.happos.column(s),
                        st.hapcount.column(s),
                        st.hapord.column(s),
                        &st.nhaps(s),
                        st.haps.range1().size(),
                        st.haps_search.row_words(),
                        static_cast<int32_t>(st.hapcount.range1().size())};
}

namespace {

// The same matching built for processors with a population count instruction, which the trials
// use at every word of a haplotype that comes near the allowance: flatten compiles the whole
// call tree here for that target, and the compiler turns count_bits into the instruction.
__attribute__((target("popcnt"), flatten)) MatchResult matchhap_popcnt(
    int8_t* geno, const SegmentLibrary& lib, const CandidateList& cand, int32_t nloc,
    HapPair& found, MatchMode mode, float errate, PhasingScratch::Thread& scratch) {
  return Matcher(geno, lib, nloc, found, mode, errate, scratch).run(cand);
}

const bool kHavePopcount = __builtin_cpu_supports("popcnt");

}  // namespace

MatchResult matchhap(int8_t* geno, const SegmentLibrary& lib, const CandidateList& cand,
                     int32_t nloc, HapPair& found, MatchMode mode, float errate,
                     PhasingScratch::Thread& scratch) {
  if (kHavePopcount) return matchhap_popcnt(geno, lib, cand, nloc, found, mode, errate, scratch);
  return Matcher(geno, lib, nloc, found, mode, errate, scratch).run(cand);
}

}  // namespace segfill
