#include "phasing/matchhap.hpp"

#include <emmintrin.h>

#include <utility>

namespace segfill {

namespace {

constexpr int32_t kSideOneLastSlot = 8;
constexpr int32_t kLastSlot = 16;
constexpr int32_t kNoCountYet = 99999999;  // the least count met, before a scan's first position
constexpr int32_t kBlock = 16;             // loci per step of the trial
constexpr int8_t kUnknown = 1;             // unknown allele; in the working genotype: either fits

enum class Source { candidate, first_scan, second_scan };

// The state of one call. work holds, per locus, the allele the haplotype sought must carry
// (0 or 2) or 1 where either fits; after each acceptance it becomes the complement that the
// other haplotype must fit.
class Matcher {
 public:
  Matcher(int8_t* geno, const SegmentLibrary& lib, int32_t nloc, HapPair& found, int32_t mode,
          float errate, PhasingScratch::Thread& scratch)
      : geno_(geno),
        lib_(lib),
        nloc_(nloc),
        found_(found),
        mode_(mode),
        errate_(errate),
        work_(scratch.work.data()),
        errpos_(scratch.errpos.data()),
        fillpos_(scratch.fillpos.data()) {}

  MatchResult run(const CandidateList& cand) {
    nhomo_ = 0;
    for (int32_t i = 0; i < nloc_; ++i) {
      work_[i] = geno_[i] == kMissing ? kUnknown : geno_[i];
      nhomo_ += work_[i] != kUnknown;
    }
    if (mode_ == 0) try_candidates(cand);
    if (nfound_ < 2 && !scan(1, Source::first_scan)) return MatchResult::overflow;
    if (nfound_ < 2 && !scan(scanstart_, Source::second_scan)) return MatchResult::overflow;
    final_fill();
    return MatchResult::chosen;
  }

 private:
  int8_t* hap(int32_t h) const { return lib_.haps + (h - 1) * lib_.stride; }
  int32_t& count(int32_t h) const { return lib_.hapcount[h - 1]; }

  void try_candidates(const CandidateList& cand) {
    for (int32_t u = 1; u <= kLastSlot && nfound_ < 2; ++u) {
      const int32_t h = cand[static_cast<size_t>(u)];
      if (h <= 0 || h > *lib_.nhaps) continue;
      // Once one haplotype is chosen, the second comes from the other parent's slots.
      if (u <= kSideOneLastSlot && nfound_ == 1) continue;
      if (trial(h)) accept(h, h, Source::candidate);
    }
  }

  // Positions first..nhaps in search order until one is accepted; a new haplotype otherwise.
  // False on overflow.
  bool scan(int32_t first, Source src) {
    int32_t least = kNoCountYet;
    minpos_ = 0;
    const int32_t last = *lib_.nhaps;
    for (int32_t p = first; p <= last; ++p) {
      const int32_t h = lib_.hapord[p];
      if (h <= 0) continue;
      if (count(h) < least) {
        least = count(h);
        minpos_ = p;
      }
      // The next haplotype's first alleles are likely not in cache yet.
      if (p < last && lib_.hapord[p + 1] > 0) __builtin_prefetch(hap(lib_.hapord[p + 1]));
      if (trial(h)) {
        accept(h, p, src);
        return true;
      }
    }
    return add_new_haplotype(src);
  }

  // Whether haplotype h fits work. Leaves the conflicting loci in errpos and the unknown alleles
  // at homozygous loci in fillpos. The k-th conflict is tolerated while k <= rem * errate in
  // single precision, rem being the homozygous loci not yet met by an unknown allele.
  //
  // Sixteen loci at a time: a block without a conflict or an unknown allele at a homozygous
  // locus (the usual case) costs a few instructions; the loci of a block that hold such events
  // are then taken in ascending order, since rem depends on the order.
  bool trial(int32_t h) {
    const int8_t* x = hap(h);
    Trial t{nhomo_, 0, 0};
    int32_t i = 0;
    const __m128i one = _mm_set1_epi8(1);
    const __m128i minus_one = _mm_set1_epi8(-1);
    for (; i + kBlock <= nloc_; i += kBlock) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work_ + i));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
      const __m128i d = _mm_sub_epi8(w, a);
      const unsigned conflicts = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(d, one), _mm_cmplt_epi8(d, minus_one))));
      const unsigned fills = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(w, one), _mm_cmpeq_epi8(a, one))));
      if (conflicts != 0 && mode_ == 1) return false;
      for (unsigned events = conflicts | fills; events != 0; events &= events - 1) {
        const int k = __builtin_ctz(events);
        if (!locus_event(i + k, (conflicts >> k) & 1u, t)) return false;
      }
    }
    for (; i < nloc_; ++i) {
      const int d = work_[i] - x[i];
      if (d >= 2 || d <= -2) {
        if (!locus_event(i, true, t)) return false;
      } else if (x[i] == kUnknown && work_[i] != kUnknown) {
        locus_event(i, false, t);
      }
    }
    nerr_ = t.nerr;
    nfill_ = t.nfill;
    // Unknown at every homozygous locus: nothing supports the haplotype.
    return nhomo_ == 0 || t.nfill != nhomo_;
  }

  // The counts of a trial, kept apart from the lists they index so they can stay in registers.
  struct Trial {
    int32_t rem, nerr, nfill;
  };

  // A conflict at locus i (false when it rejects the haplotype), or an unknown allele at a
  // homozygous locus.
  bool locus_event(int32_t i, bool conflict, Trial& t) const {
    if (!conflict) {
      fillpos_[t.nfill++] = i;
      --t.rem;
      return true;
    }
    if (mode_ == 1 || static_cast<float>(t.nerr + 1) > static_cast<float>(t.rem) * errate_)
      return false;
    errpos_[t.nerr++] = i;
    return true;
  }

  // p is h's position in the search order (h itself for a candidate).
  void accept(int32_t h, int32_t p, Source src) {
    int8_t* x = hap(h);
    for (int32_t j = 0; j < nerr_; ++j) geno_[errpos_[j]] = kMissing;
    for (int32_t j = 0; j < nfill_; ++j) x[fillpos_[j]] = work_[fillpos_[j]];
    ++count(h);
    found_[static_cast<size_t>(nfound_++)] = h;

    nhomo_ = 0;
    for (int32_t i = 0; i < nloc_; ++i) {
      const int8_t c = geno_[i] == kMissing ? kUnknown : static_cast<int8_t>(2 * work_[i] - x[i]);
      work_[i] = c;
      nhomo_ += c != kUnknown;
    }

    int32_t at = p;
    if (mode_ == 1 && src != Source::candidate && minpos_ >= 1) {
      // An often-chosen haplotype moves to the first least-used position of the scan.
      if (count(h) > count(lib_.hapord[minpos_])) {
        std::swap(lib_.hapord[minpos_], lib_.hapord[p]);
        at = minpos_;
      }
    }
    if (src == Source::first_scan) scanstart_ = at;
  }

  // The working genotype as a new haplotype: homozygous loci carry their allele, the others an
  // unknown one. False, with nothing written, when the library is full.
  bool add_new_haplotype(Source src) {
    const int32_t k = *lib_.nhaps + 1;
    if (k > lib_.maxhap) return false;
    *lib_.nhaps = k;
    found_[static_cast<size_t>(nfound_++)] = k;
    count(k) = 1;
    int8_t* x = hap(k);
    for (int32_t i = 0; i < nloc_; ++i) x[i] = work_[i];
    if (src == Source::first_scan) scanstart_ = k;
    return true;
  }

  // Unknown alleles of the first haplotype from the genotype and the second, unless the two
  // contradict the first somewhere.
  void final_fill() {
    int8_t* x1 = hap(found_[0]);
    const int8_t* x2 = hap(found_[1]);
    for (int32_t i = 0; i < nloc_; ++i) {
      const int t = (geno_[i] == kMissing || x2[i] == kUnknown) ? kUnknown : 2 * geno_[i] - x2[i];
      const int d = t - x1[i];
      if (d >= 2 || d <= -2) return;
      work_[i] = static_cast<int8_t>(t);
    }
    for (int32_t i = 0; i < nloc_; ++i)
      if (x1[i] == kUnknown && work_[i] != kUnknown) x1[i] = work_[i];
  }

  int8_t* geno_;
  const SegmentLibrary& lib_;
  const int32_t nloc_;
  HapPair& found_;
  const int32_t mode_;
  const float errate_;
  int8_t* work_;
  int32_t* errpos_;
  int32_t* fillpos_;
  int32_t nhomo_ = 0, nfound_ = 0, nerr_ = 0, nfill_ = 0;
  int32_t minpos_ = 0, scanstart_ = 0;
};

}  // namespace

SegmentLibrary segment_library(RunState& rs, long s) {
  StepTables& st = rs.st;
  return SegmentLibrary{st.haps.column(1, s),    st.hapcount.column(s),
                        st.hapord.column(s),     &st.nhaps(s),
                        st.haps.range1().size(), static_cast<int32_t>(st.hapcount.range1().size())};
}

MatchResult matchhap(int8_t* geno, const SegmentLibrary& lib, const CandidateList& cand,
                     int32_t nloc, HapPair& found, int32_t mode, float errate,
                     PhasingScratch::Thread& scratch) {
  return Matcher(geno, lib, nloc, found, mode, errate, scratch).run(cand);
}

}  // namespace segfill
