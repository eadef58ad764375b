#include "phasing/inheritance.hpp"

#include <utility>

#include "phasing/parallel.hpp"
#include "phasing/pedigree_rules.hpp"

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

// One animal in one segment while inherit_segment works on it; sides and side parents at index
// 1 and 2.
struct Sides {
  long s = 0;
  int32_t n = 0;       // loci of the segment
  bool one_x = false;  // a male's X-specific segment: both sides trace to the dam
  int32_t dam = 0;
  int32_t par[3] = {};     // the side parents (0 or below: unknown)
  int32_t h[3] = {};       // the animal's haplotypes
  int32_t inh[3][3] = {};  // inh[j][k]: inheritance code of side j against side parent k
  // Whether side j traces to side parent k (has a code against it).
  bool traced(int j, int k) const { return inh[j][k] != inheritance::kNone; }
};

Sides sides_of(const RunState& rs, int32_t a, long s) {
  Sides x;
  x.s = s;
  x.n = rs.seg.seglen(s);
  x.one_x = male_x(rs, a, s);
  x.dam = rs.an.parents(2, a);
  for (int j = 1; j <= 2; ++j) {
    x.par[j] = side_parent(rs, a, s, j);
    x.h[j] = rs.st.pnthap(j, a, s);
  }
  return x;
}

// f(j, k, q, p) for every side j that holds a haplotype and every known side parent k, q, whose
// pair is p[1], p[2] as it stands then; in the order (1,1), (1,2), (2,1), (2,2).
template <class F>
void for_each_side_and_parent(const StepTables& st, const Sides& x, F&& f) {
  for (int j = 1; j <= 2; ++j) {
    if (x.h[j] < 1) continue;
    for (int k = 1; k <= 2; ++k) {
      const int32_t q = x.par[k];
      if (q < 1) continue;
      const int32_t p[3] = {0, st.pnthap(1, q, x.s), st.pnthap(2, q, x.s)};
      f(j, k, q, p);
    }
  }
}

// Codes: an exact match or one conflicting locus, against each parent haplotype in turn; what
// the parent's second haplotype gives overrides what its first gave.
void code_matches(const StepTables& st, Sides& x) {
  for_each_side_and_parent(st, x, [&](int j, int k, int32_t, const int32_t* p) {
    int32_t& c = x.inh[j][k];
    for (int l = 1; l <= 2; ++l) {
      if (p[l] == x.h[j])
        c = inheritance::matches(l);
      else if (p[l] >= 1 && one_conflict({packed_haplotype(st, x.h[j], x.s),
                                          packed_haplotype(st, p[l], x.s), x.n}))
        c = inheritance::one_snp_off(l);
    }
    if (p[1] == p[2] && c != inheritance::kNone) c = inheritance::kHomozygous;
  });
}

// The sides coded against either parent.
int coded_sides(const Sides& x) {
  int coded = 0;
  for (int j = 1; j <= 2; ++j) coded += (x.traced(j, 1) || x.traced(j, 2)) ? 1 : 0;
  return coded;
}

// Crossovers, walked in the order (1,1), (1,2), (2,1), (2,2); each walk sees the alleles that
// the walks before it filled. A side without a code gets the crossover's.
void code_crossovers(RunState& rs, int32_t a, Sides& x, std::vector<CrossOver>* found) {
  StepTables& st = rs.st;
  const long s = x.s;
  const int32_t n = x.n;
  for_each_side_and_parent(st, x, [&](int j, int k, int32_t q, const int32_t* pq) {
    if (pq[1] == 0 || pq[2] == 0) return;
    const SearchWord* side = packed_haplotype(st, x.h[j], s);
    const Conflicts c1{side, packed_haplotype(st, pq[1], s), n};
    const Conflicts c2{side, packed_haplotype(st, pq[2], s), n};
    const Walk w1 = walk(c1, c2, n);
    const Walk w2 = walk(c2, c1, n);
    int t = 0;
    if (w1.switches == 1 && w2.switches >= 2) t = 1;
    if (w2.switches == 1 && w1.switches >= 2) t = 2;
    if (t == 0) return;
    const Walk& w = t == 1 ? w1 : w2;
    if (found != nullptr)
      found->push_back({rs.an.animid(a), rs.an.animid(q), static_cast<int32_t>(s), w.endloc,
                        w.beginloc, x.h[j], pq[t], pq[3 - t]});
    if (!x.traced(j, k)) x.inh[j][k] = inheritance::crossover_from(t);
    fill_across_crossover(st, s, x.h[j], pq[t], pq[3 - t], w, n);
  });
}

// Order of the pair: side 1 is the one that came from the side-1 parent.
void order_pair(StepTables& st, int32_t a, Sides& x) {
  if (x.h[1] == x.h[2]) {
    x.inh[1][2] = inheritance::kNone;
    x.inh[2][1] = inheritance::kNone;
  }
  if ((x.traced(1, 2) && !x.traced(1, 1)) || (x.traced(2, 1) && !x.traced(2, 2))) {
    std::swap(x.h[1], x.h[2]);
    for (int k = 1; k <= 2; ++k) std::swap(x.inh[1][k], x.inh[2][k]);
    st.pnthap(1, a, x.s) = x.h[1];
    st.pnthap(2, a, x.s) = x.h[2];
  }
}

// Where a side traces to its own parent alone, its code; and the one-SNP corrections: where
// segments are long against the error rate a single conflict is taken for an error, and child
// and parent get the same haplotype, the more often chosen.
void write_codes_and_correct(RunState& rs, int32_t a, Sides& x) {
  StepTables& st = rs.st;
  const long s = x.s;
  if (!((x.traced(1, 1) && !x.traced(1, 2)) || (x.traced(2, 2) && !x.traced(2, 1)))) return;
  if (x.traced(1, 1)) st.hapinh(1, a, s) = rs.inhcode[static_cast<size_t>(x.inh[1][1])];
  if (x.traced(2, 2)) st.hapinh(2, a, s) = rs.inhcode[static_cast<size_t>(x.inh[2][2])];
  if (!one_snp_corrections_on(rs.seg.maxlen, rs.opt.errate)) return;
  for (int j = 1; j <= 2; ++j) {
    const int32_t c = x.inh[j][j];
    if (!inheritance::is_one_snp_off(c)) continue;
    const int32_t q = x.par[j];
    const int slot = inheritance::slot_of_one_snp_off(c);
    const int32_t p = st.pnthap(slot, q, s);
    if (st.hapcount(x.h[j], s) > st.hapcount(p, s)) {
      st.pnthap(slot, q, s) = x.h[j];
    } else {
      st.pnthap(j, a, s) = p;
      x.h[j] = p;
    }
  }
}

// Both sides match a haplotype of each parent: which came from which is open here and is
// resolved from the neighbouring segments.
void mark_open_pair(StepTables& st, int32_t a, const Sides& x) {
  bool ambiguous = x.h[1] != x.h[2];
  for (int j = 1; j <= 2; ++j)
    for (int k = 1; k <= 2; ++k) ambiguous = ambiguous && inheritance::is_match(x.inh[j][k]);
  if (ambiguous) {
    st.hapinh(1, a, x.s) = code("??");
    st.hapinh(2, a, x.s) = code("??");
  }
}

// What each side parent passed on, in its progeny slot: only a side traced to a parent that is
// known well tells what the other parent passed on.
void pass_to_parents(RunState& rs, int32_t a, const ProgenySlots& slots, const Sides& x) {
  StepTables& st = rs.st;
  const Animals& an = rs.an;
  const long s = x.s;
  const int32_t dam = x.dam;
  // The slot of side parent q (the sire or the dam).
  auto progslot = [&](int32_t q) { return q == dam ? slots.dam : slots.sire; };
  for (int k = 1; k <= 2; ++k) {
    const int32_t q = x.par[k];
    const int32_t o = x.par[3 - k];
    if (q < 1 || o < 1 || (an.genorec(o) < 1 && an.ngprog(o) <= kInformativeProgeny)) continue;
    for (int j = 1; j <= 2; ++j) {
      if (!x.traced(j, 3 - k) ||
          (x.traced(3 - j, 3 - k) && x.inh[j][3 - k] != inheritance::kHomozygous))
        continue;
      const int32_t from_q = x.h[3 - j];
      st.proghap(progslot(q), s) = from_q;
      if (st.pnthap(1, q, s) == 0 && st.pnthap(2, q, s) != from_q)
        st.hapinh(k, a, s) = code(" 1");
      else if (st.pnthap(2, q, s) == 0 && st.pnthap(1, q, s) != from_q)
        st.hapinh(k, a, s) = code(" 2");
    }
    if (x.one_x) {
      // A son's one X came from his dam: it fills an empty slot of hers.
      st.proghap(slots.dam, s) = x.h[1];
      if (st.pnthap(1, dam, s) == 0) {
        st.pnthap(1, dam, s) = x.h[1];
        st.hapinh(1, a, s) = code(" 1");
      }
      if (st.pnthap(2, dam, s) == 0 && st.pnthap(1, dam, s) != x.h[1]) {
        st.pnthap(2, dam, s) = x.h[1];
        st.hapinh(1, a, s) = code(" 2");
      }
      st.hapinh(2, a, s) = code(" Y");
    }
  }
}

// Base frequency: what old animals received from parents that were not genotyped.
void add_base_sums(RunState& rs, int32_t a, const Sides& x) {
  const Animals& an = rs.an;
  if (an.birth(a) >= rs.basedate) return;
  for (int k = 1; k <= 2; ++k) {
    const int32_t q = x.par[k];
    if ((q >= 1 && an.genorec(q) != 0) || x.h[k] < 1) continue;
    const int8_t* h = rs.st.haps.column(x.h[k], x.s);
    const int32_t first = rs.seg.segstart(x.s);
    for (int32_t i = 0; i < x.n; ++i) {
      if (h[i] == kUnknownAllele) continue;
      rs.loc.sumbase(first + i) += h[i];
      rs.loc.nbase(first + i) += 1;
    }
  }
}

}  // namespace

bool one_snp_corrections_on(int32_t maxlen, float errate) {
  const float product = static_cast<float>(maxlen) * errate;
  return product >= 0.2f;
}

void inherit_segment(RunState& rs, int32_t a, long s, std::vector<CrossOver>* found) {
  inherit_segment(rs, a, s, progeny_slots_now(rs.an, a), found);
}

void inherit_segment(RunState& rs, int32_t a, long s, const ProgenySlots& slots,
                     std::vector<CrossOver>* found) {
  Sides x = sides_of(rs, a, s);
  code_matches(rs.st, x);
  if (coded_sides(x) < 2) code_crossovers(rs, a, x, found);
  order_pair(rs.st, a, x);
  write_codes_and_correct(rs, a, x);
  mark_open_pair(rs.st, a, x);
  pass_to_parents(rs, a, slots, x);
  add_base_sums(rs, a, x);
}

void inherit_every_segment(RunState& rs, int32_t a, bool record_crossovers) {
  for (PhasingScratch::Thread& t : rs.phasing.threads) t.crossovers.clear();
  parallel_for(team_size(rs), 1, rs.seg.nseg, [&](long s, int t) {
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    inherit_segment(rs, a, s, record_crossovers ? &scratch.crossovers : nullptr);
  });
}

}  // namespace segfill
