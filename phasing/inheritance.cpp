#include "phasing/inheritance.hpp"

#include <omp.h>

#include <utility>

#include "phasing/parallel.hpp"

namespace segfill {

namespace {

// Where a side conflicts with a haplotype (one allele 0, the other 2) in an n-locus segment, one
// bit-packed word at a time.
struct Conflicts {
  const SearchWord* side;
  const SearchWord* hap;
  long n;
  uint64_t word(long w) const {
    uint64_t x = ~(side[w].unknown | hap[w].unknown) & (side[w].second ^ hap[w].second);
    if ((w + 1) * kLociPerWord > n) x &= first_loci(n - w * kLociPerWord);
    return x;
  }
  bool at(long i) const { return (word(i / kLociPerWord) & locus_bit(i)) != 0; }
  // The first conflict at or after 0-based position from, or -1.
  long first_from(long from) const {
    if (from >= n) return -1;
    long w = from / kLociPerWord;
    uint64_t x = word(w) & ~(locus_bit(from) - 1);
    for (;;) {
      if (x != 0) return w * kLociPerWord + __builtin_ctzll(x);
      if (++w * kLociPerWord >= n) return -1;
      x = word(w);
    }
  }
  // The last conflict before 0-based position to, or -1.
  long last_before(long to) const {
    if (to <= 0) return -1;
    long w = (to - 1) / kLociPerWord;
    uint64_t x = word(w) & first_loci(to - w * kLociPerWord);
    for (;;) {
      if (x != 0) return w * kLociPerWord + 63 - __builtin_clzll(x);
      if (--w < 0) return -1;
      x = word(w);
    }
  }
};

// Whether the two haplotypes conflict (one allele 0, the other 2) at exactly one locus.
bool one_conflict(const Conflicts& c) {
  int32_t k = 0;
  for (long w = 0; w * kLociPerWord < c.n; ++w) {
    k += count_bits(c.word(w));
    if (k > 1) return false;
  }
  return k == 1;
}

// A walk of a side's alleles along two parent haplotypes, switching to the other one at every
// conflict with the one followed. Positions are 1-based within the segment.
struct Walk {
  int32_t switches = 0;  // 1 per switch, 2 where the side conflicts with both haplotypes
  int32_t endloc = 0;    // last position before the first switch where the other one conflicts
  int32_t beginloc = 0;  // position of the switch; n + 1 when there is none
};

// The walk that starts on the haplotype of `start`. Only a walk with exactly one switch has its
// positions used, so counting stops at two.
Walk walk(const Conflicts& start, const Conflicts& other, long n) {
  Walk w;
  w.beginloc = static_cast<int32_t>(n) + 1;
  const long p = start.first_from(0);
  if (p < 0) return w;
  if (other.at(p) || other.first_from(p + 1) >= 0) {
    w.switches = 2;
    return w;
  }
  w.switches = 1;
  w.beginloc = static_cast<int32_t>(p) + 1;
  w.endloc = static_cast<int32_t>(other.last_before(p)) + 1;
  return w;
}

// Unknown alleles of haplotype hap, from the parent haplotype `from` up to the walk's endloc, from
// `to` from its beginloc on, and between the two only where both parent haplotypes agree.
void fill_across_crossover(StepTables& st, long s, int32_t hap, int32_t from, int32_t to,
                           const Walk& w, int32_t n) {
  const int8_t* side = st.haps.column(hap, s);
  const int8_t* a = st.haps.column(from, s);
  const int8_t* b = st.haps.column(to, s);
  for (int32_t i = 0; i < n; ++i) {
    if (side[i] != kUnknownAllele) continue;
    const int32_t pos = i + 1;
    int8_t x = kUnknownAllele;
    if (pos <= w.endloc)
      x = a[i];
    else if (pos >= w.beginloc)
      x = b[i];
    else if (a[i] == b[i])
      x = a[i];
    // Through the one writer that keeps every layout of the library in step.
    if (x != kUnknownAllele) set_hap_allele(st, i + 1, hap, s, x);
  }
}

}  // namespace

bool one_snp_corrections_on(int32_t maxlen, float errate) {
  const float product = static_cast<float>(maxlen) * errate;
  return product >= 0.2f;
}

void inherit_segment(RunState& rs, int32_t a, long s, std::vector<CrossOver>* found) {
  const int32_t sire = rs.an.parents(1, a), dam = rs.an.parents(2, a);
  const ProgenySlots slots{sire >= 1 ? rs.an.progstart(sire) : 0,
                           dam >= 1 ? rs.an.progstart(dam) : 0};
  inherit_segment(rs, a, s, slots, found);
}

void inherit_segment(RunState& rs, int32_t a, long s, const ProgenySlots& slots,
                     std::vector<CrossOver>* found) {
  StepTables& st = rs.st;
  const Animals& an = rs.an;
  const bool male_x = an.sex(a) == 'M' && is_x_segment(rs, s);
  const int32_t dam = an.parents(2, a);
  // The slot of side parent q (the sire or the dam).
  auto progslot = [&](int32_t q) { return q == dam ? slots.dam : slots.sire; };
  // Side parents, index 1 and 2: on a male's X-specific segments both sides trace to the dam.
  const int32_t par[3] = {0, male_x ? dam : an.parents(1, a), dam};
  int32_t h[3] = {0, st.pnthap(1, a, s), st.pnthap(2, a, s)};
  // inh[j][k]: code (1..7 of inhcode, 0 none) of side j against side parent k.
  int32_t inh[3][3] = {};
  const int32_t n = rs.seg.seglen(s);

  // Codes: an exact match or one conflicting locus, against each parent haplotype in turn; what
  // the parent's second haplotype gives overrides what its first gave.
  for (int j = 1; j <= 2; ++j) {
    if (h[j] < 1) continue;
    for (int k = 1; k <= 2; ++k) {
      const int32_t q = par[k];
      if (q < 1) continue;
      const int32_t p[3] = {0, st.pnthap(1, q, s), st.pnthap(2, q, s)};
      for (int l = 1; l <= 2; ++l) {
        if (p[l] == h[j])
          inh[j][k] = l;
        else if (p[l] >= 1 &&
                 one_conflict({packed_haplotype(st, h[j], s), packed_haplotype(st, p[l], s), n}))
          inh[j][k] = l + 4;
      }
      if (p[1] == p[2] && inh[j][k] >= 1) inh[j][k] = 7;
    }
  }
  int coded = 0;
  for (int j = 1; j <= 2; ++j) coded += (inh[j][1] >= 1 || inh[j][2] >= 1) ? 1 : 0;

  // Crossovers, walked in the order (1,1), (1,2), (2,1), (2,2); each walk sees the alleles that
  // the walks before it filled.
  if (coded < 2) {
    for (int j = 1; j <= 2; ++j) {
      if (h[j] < 1) continue;
      for (int k = 1; k <= 2; ++k) {
        const int32_t q = par[k];
        if (q < 1) continue;
        const int32_t pq[3] = {0, st.pnthap(1, q, s), st.pnthap(2, q, s)};
        if (pq[1] == 0 || pq[2] == 0) continue;
        const SearchWord* side = packed_haplotype(st, h[j], s);
        const Conflicts c1{side, packed_haplotype(st, pq[1], s), n};
        const Conflicts c2{side, packed_haplotype(st, pq[2], s), n};
        const Walk w1 = walk(c1, c2, n);
        const Walk w2 = walk(c2, c1, n);
        int t = 0;
        if (w1.switches == 1 && w2.switches >= 2) t = 1;
        if (w2.switches == 1 && w1.switches >= 2) t = 2;
        if (t == 0) continue;
        const Walk& w = t == 1 ? w1 : w2;
        if (found != nullptr)
          found->push_back({an.animid(a), an.animid(q), static_cast<int32_t>(s), w.endloc,
                            w.beginloc, h[j], pq[t], pq[3 - t]});
        if (inh[j][k] == 0) inh[j][k] = t + 2;
        fill_across_crossover(st, s, h[j], pq[t], pq[3 - t], w, n);
      }
    }
  }

  // Order of the pair: side 1 is the one that came from the side-1 parent.
  if (h[1] == h[2]) {
    inh[1][2] = 0;
    inh[2][1] = 0;
  }
  if ((inh[1][2] >= 1 && inh[1][1] == 0) || (inh[2][1] >= 1 && inh[2][2] == 0)) {
    std::swap(h[1], h[2]);
    for (int k = 1; k <= 2; ++k) std::swap(inh[1][k], inh[2][k]);
    st.pnthap(1, a, s) = h[1];
    st.pnthap(2, a, s) = h[2];
  }

  if ((inh[1][1] >= 1 && inh[1][2] == 0) || (inh[2][2] >= 1 && inh[2][1] == 0)) {
    if (inh[1][1] >= 1) st.hapinh(1, a, s) = rs.inhcode[static_cast<size_t>(inh[1][1])];
    if (inh[2][2] >= 1) st.hapinh(2, a, s) = rs.inhcode[static_cast<size_t>(inh[2][2])];
    // One-SNP corrections: where segments are long against the error rate a single conflict is
    // taken for an error, and child and parent get the same haplotype, the more often chosen.
    if (one_snp_corrections_on(rs.seg.maxlen, rs.opt.errate)) {
      for (int j = 1; j <= 2; ++j) {
        const int32_t c = inh[j][j];
        if (c != 5 && c != 6) continue;
        const int32_t q = par[j];
        const int slot = c - 4;
        const int32_t p = st.pnthap(slot, q, s);
        if (st.hapcount(h[j], s) > st.hapcount(p, s)) {
          st.pnthap(slot, q, s) = h[j];
        } else {
          st.pnthap(j, a, s) = p;
          h[j] = p;
        }
      }
    }
  }

  // Both sides match a haplotype of each parent: which came from which is open here and is
  // resolved from the neighbouring segments.
  bool ambiguous = h[1] != h[2];
  for (int j = 1; j <= 2; ++j)
    for (int k = 1; k <= 2; ++k) ambiguous = ambiguous && (inh[j][k] == 1 || inh[j][k] == 2);
  if (ambiguous) {
    st.hapinh(1, a, s) = code("??");
    st.hapinh(2, a, s) = code("??");
  }

  for (int k = 1; k <= 2; ++k) {
    const int32_t q = par[k];
    const int32_t o = par[3 - k];
    // Only a side traced to a parent that is known well tells what the other parent passed on.
    if (q >= 1 && o >= 1 && (an.genorec(o) >= 1 || an.ngprog(o) > 3)) {
      for (int j = 1; j <= 2; ++j) {
        if (inh[j][3 - k] < 1 || (inh[3 - j][3 - k] != 0 && inh[j][3 - k] != 7)) continue;
        const int32_t from_q = h[3 - j];
        st.proghap(progslot(q), s) = from_q;
        if (st.pnthap(1, q, s) == 0 && st.pnthap(2, q, s) != from_q)
          st.hapinh(k, a, s) = code(" 1");
        else if (st.pnthap(2, q, s) == 0 && st.pnthap(1, q, s) != from_q)
          st.hapinh(k, a, s) = code(" 2");
      }
      if (male_x) {
        // A son's one X came from his dam: it fills an empty slot of hers.
        st.proghap(slots.dam, s) = h[1];
        if (st.pnthap(1, dam, s) == 0) {
          st.pnthap(1, dam, s) = h[1];
          st.hapinh(1, a, s) = code(" 1");
        }
        if (st.pnthap(2, dam, s) == 0 && st.pnthap(1, dam, s) != h[1]) {
          st.pnthap(2, dam, s) = h[1];
          st.hapinh(1, a, s) = code(" 2");
        }
        st.hapinh(2, a, s) = code(" Y");
      }
    }
    // Base frequency: what old animals received from parents that were not genotyped.
    if (an.birth(a) < rs.basedate && (q < 1 || an.genorec(q) == 0) && h[k] >= 1) {
      const int8_t* x = st.haps.column(h[k], s);
      const int32_t first = rs.seg.segstart(s);
      for (int32_t i = 0; i < n; ++i) {
        if (x[i] == kUnknownAllele) continue;
        rs.loc.sumbase(first + i) += x[i];
        rs.loc.nbase(first + i) += 1;
      }
    }
  }
}

void inheritseg(RunState& rs, int32_t a, bool record_crossovers) {
  for (PhasingScratch::Thread& t : rs.phasing.threads) t.crossovers.clear();
  parallel_for(1, rs.seg.nseg, [&](long s) {
    PhasingScratch::Thread& t = rs.phasing.threads[static_cast<size_t>(omp_get_thread_num())];
    inherit_segment(rs, a, s, record_crossovers ? &t.crossovers : nullptr);
  });
}

}  // namespace segfill
