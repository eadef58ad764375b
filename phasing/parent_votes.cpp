#include "phasing/parent_votes.hpp"

#include <vector>

#include "phasing/parallel.hpp"
#include "phasing/pedigree_rules.hpp"

namespace segfill {

namespace {

// Votes for one haplotype, with none for any other, that make a parent homozygous.
constexpr int32_t kHomozygousVotes = 8;

// A haplotype chosen for a parent and its votes.
struct Choice {
  int32_t hap = 0;
  int32_t votes = 0;
};

// The haplotype of slots first..last with the most votes (0 when no slot holds one), passing
// over `skip`; among equal votes the earlier slot wins.
Choice best_voted(const Table2<int32_t>& proghap, const std::vector<int32_t>& votes, long s,
                  long first, long last, int32_t skip) {
  Choice best;
  for (long k = first; k <= last; ++k) {
    const int32_t h = proghap(k, s);
    if (h < 1 || h == skip) continue;
    const int32_t v = votes[static_cast<size_t>(h)];
    if (v > best.votes) best = {h, v};
  }
  return best;
}

// The pair of ungenotyped parent a in segment s; after the first step a parent keeps a full pair.
void vote_segment(RunState& rs, int32_t a, long s, bool keep_full_pairs,
                  std::vector<int32_t>& votes) {
  const Animals& an = rs.an;
  StepTables& st = rs.st;
  const bool one_x = male_x(rs, a, s);
  const int32_t p1 = side_parent(rs, a, s, 1);
  const int32_t p2 = side_parent(rs, a, s, 2);
  const long first = an.progstart(a);
  const long last = first + an.nprog(a) - 1;
  for (long k = first; k <= last; ++k) {
    const int32_t h = st.proghap(k, s);
    int32_t e = 0;
    for (int32_t g : {p1, p2})
      if (g >= 1) e += (h == st.pnthap(1, g, s) ? 1 : 0) + (h == st.pnthap(2, g, s) ? 1 : 0);
    votes[static_cast<size_t>(h)] += 1 + e;
  }
  const Choice b1 = best_voted(st.proghap, votes, s, first, last, 0);
  // The second choice passes over the first (a first choice of 0 passes over nothing more).
  const Choice b2 = best_voted(st.proghap, votes, s, first, last, b1.hap);
  int32_t& side1 = st.pnthap(1, a, s);
  int32_t& side2 = st.pnthap(2, a, s);
  // A full pair that is kept: only an empty side lets the votes in.
  if (side1 != b2.hap && side2 != b1.hap && (!keep_full_pairs || side1 == 0 || side2 == 0)) {
    side1 = b1.hap;
    side2 = b2.hap;
  }
  if (b1.votes >= kHomozygousVotes && b2.votes == 0)
    side2 = side1;
  else if (one_x)
    side2 = side1;
  for (long k = first; k <= last; ++k) votes[static_cast<size_t>(st.proghap(k, s))] = 0;
}

}  // namespace

ParentMaximum count_informative_progeny(RunState& rs) {
  Animals& an = rs.an;
  ParentMaximum most;
  for (int32_t c = an.nped; c >= 1; --c) {
    if (an.genorec(c) < 1 && an.ngprog(c) < kInformativeProgeny) continue;
    const int32_t s = an.parents(1, c);
    const int32_t d = an.parents(2, c);
    if (s >= 1 && d >= 1 && an.genorec(d) >= 1) {
      an.ngprog(s) += 1;
      if (an.ngprog(s) > most.count) most = {an.ngprog(s), an.animid(s)};
    }
    if (d >= 1 && s >= 1 && an.genorec(s) >= 1) {
      an.ngprog(d) += 1;
      if (an.ngprog(d) > most.count) most = {an.ngprog(d), an.animid(d)};
    }
  }
  return most;
}

ParentMaximum set_progeny_block_starts(RunState& rs, ParentMaximum carried) {
  Animals& an = rs.an;
  ParentMaximum most = carried;
  int32_t o = 1;
  for (int32_t a = 1; a <= an.nped; ++a) {
    if (an.nprog(a) < 1) continue;
    an.progstart(a) = o;
    o += an.nprog(a);
    if (an.nprog(a) >= most.count) most = {an.nprog(a), an.animid(a)};
  }
  return most;
}

void vote_parent_haplotypes(RunState& rs, const StepRole& step) {
  set_progeny_block_starts(rs);
  const Animals& an = rs.an;
  parallel_for(team_size(rs), 1, rs.seg.nseg, [&](long s, int t) {
    std::vector<int32_t>& votes = rs.phasing.threads[static_cast<size_t>(t)].hapvotes;
    for (int32_t a = 1; a <= an.nped; ++a)
      if (an.nprog(a) >= 1 && an.genorec(a) == 0) vote_segment(rs, a, s, !step.first, votes);
  });
}

int32_t count_reference_animals(const RunState& rs) {
  const float needed = 0.4f * static_cast<float>(rs.map.nloci);
  int32_t n = 0;
  for (int32_t a = 1; a <= rs.an.nped; ++a)
    if (static_cast<float>(rs.an.nobs(a)) > needed) ++n;
  return n;
}

}  // namespace segfill
