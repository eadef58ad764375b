#include "phasing/phasing_loops.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/run_error.hpp"
#include "phasing/fill.hpp"
#include "phasing/pedigree_rules.hpp"
#include "phasing/pipeline.hpp"

namespace segfill {

namespace {

// Offset of side 2 in the candidate list: side 1 fills slots 1..8, side 2 slots 9..16.
constexpr int kSlotsPerSide = 8;

// The library alone is searched: no candidates.
constexpr CandidateList kNoCandidates{};

}  // namespace

void prepare_phasing_scratch(RunState& rs) {
  PhasingScratch& ps = rs.phasing;
  if (ps.sized_for_maxlen != rs.seg.maxlen ||
      ps.threads.size() < static_cast<size_t>(team_size(rs)))
    size_thread_scratch(rs);
  for (PhasingScratch::Thread& t : ps.threads) t.overflow_seg = t.overflow_record = 0;
}

void record_overflow(PhasingScratch::Thread& t, long record, long s) {
  // The earliest record first; within it the lowest segment.
  if (t.overflow_seg != 0 &&
      (record > t.overflow_record || (record == t.overflow_record && s >= t.overflow_seg)))
    return;
  t.overflow_record = record;
  t.overflow_seg = static_cast<int32_t>(s);
}

// overflow_seg tells whether an entry counts, not the record number, because 0 is a valid record
// in the loops over one animal.
int64_t earliest_overflow_record(const RunState& rs) {
  int64_t record = -1;
  for (const PhasingScratch::Thread& t : rs.phasing.threads)
    if (t.overflow_seg > 0 && (record < 0 || t.overflow_record < record))
      record = t.overflow_record;
  return record;
}

void stop_on_overflow(const RunState& rs) {
  const int64_t record = earliest_overflow_record(rs);
  if (record < 0) return;
  // Several threads can hold the same record with different segments, so a second pass picks the
  // lowest segment among them.
  int32_t seg = 0;
  for (const PhasingScratch::Thread& t : rs.phasing.threads)
    if (t.overflow_seg > 0 && t.overflow_record == record && (seg == 0 || t.overflow_seg < seg))
      seg = t.overflow_seg;
  stop_with_status(kStatusLibraryFull,
                   {{},
                    {"More haplotypes than maxhap = ", rs.opt.maxhap, " in segment ", seg},
                    {"Increase maxhap in segfill.options"}});
}

// With b = 8 and k = 2, c is 12: q's own haplotype goes to slot 13 and 14..16 stay as they are.
// Without it, the haplotypes of q's second parent go to 13 and 15, and one that is missing gives
// way to a pair in 13..14 or 15..16. Slots without a source are not written, so the caller passes
// a zeroed list.
void fill_parent_slots(const RunState& rs, int32_t q, long s, int b, CandidateList& cand) {
  const Table3<int32_t>& pnthap = rs.st.pnthap;
  const Table2<int32_t>& parents = rs.an.parents;
  for (int k = 1; k <= 2; ++k) {
    const int c = b + 4 * (k - 1);
    const int32_t v = pnthap(k, q, s);
    if (v != 0) {
      cand[static_cast<size_t>(c + 1)] = v;
      continue;
    }
    const int32_t r = parents(k, q);
    if (r < 1) continue;
    for (int l = 1; l <= 2; ++l) {
      const int e = c + 2 * (l - 1);
      const int32_t w = pnthap(l, r, s);
      if (w != 0) {
        cand[static_cast<size_t>(e + 1)] = w;
        continue;
      }
      const int32_t t = parents(l, r);
      if (t < 1) continue;
      cand[static_cast<size_t>(e + 1)] = pnthap(1, t, s);
      cand[static_cast<size_t>(e + 2)] = pnthap(2, t, s);
    }
  }
}

MatchResult phase_record_segment(RunState& rs, int32_t a, MatchMode mode, long s, int8_t* geno,
                                 const ParentsTyped& typed, PhasingScratch::Thread& scratch) {
  const bool side_typed[2] = {male_x(rs, a, s) ? typed.dam : typed.sire, typed.dam};
  CandidateList cand{};
  for (int j = 1; j <= 2; ++j) {
    const int32_t q = side_parent(rs, a, s, j);
    if (q < 1) continue;
    rs.st.hapinh(j, a, s) = side_typed[j - 1] ? code(" 0") : j == 1 ? code("p ") : code("m ");
    fill_parent_slots(rs, q, s, kSlotsPerSide * (j - 1), cand);
  }
  HapPair found{};
  if (matchhap(geno + (rs.seg.segstart(s) - 1), segment_library(rs, s), cand, rs.seg.seglen(s),
               found, mode, rs.opt.errate, scratch) == MatchResult::overflow)
    return MatchResult::overflow;
  if (mode != MatchMode::pedigree) return MatchResult::chosen;  // early iterations: library only
  int32_t& p1 = rs.st.pnthap(1, a, s);
  int32_t& p2 = rs.st.pnthap(2, a, s);
  // A pair held in the other order (as the pedigree passes may have set it) keeps its order.
  if (p1 == found[1] && p2 == found[0]) return MatchResult::chosen;
  p1 = found[0];
  p2 = found[1];
  return MatchResult::chosen;
}

ParentsTyped parents_typed(const RunState& rs, int32_t a) {
  const int32_t sire = rs.an.parents(1, a), dam = rs.an.parents(2, a);
  return {sire >= 1 && rs.an.genorec(sire) >= 1, dam >= 1 && rs.an.genorec(dam) >= 1};
}

bool phase_library_segment(RunState& rs, int32_t a, MatchMode mode, long s, int8_t* geno,
                           PhasingScratch::Thread& scratch) {
  int8_t* g = geno + (rs.seg.segstart(s) - 1);
  const int32_t nloc = rs.seg.seglen(s);
  if (std::all_of(g, g + nloc, [](int8_t x) { return x == kMissing; })) return true;
  HapPair found{};
  if (matchhap(g, segment_library(rs, s), kNoCandidates, nloc, found, mode, rs.opt.errate,
               scratch) == MatchResult::overflow)
    return false;
  // A homozygous choice tells nothing about the animal's pair: keep what it held.
  if (found[0] == found[1]) return true;
  rs.st.pnthap(1, a, s) = found[0];
  rs.st.pnthap(2, a, s) = found[1];
  return true;
}

namespace {

// Whether animal a held a pair in some segment of the previous step, the only source of the
// genotype that pedigree pass 1 rebuilds.
bool held_a_previous_pair(const PrevStep& prev, int32_t a) {
  // Counted with the previous step's own number of segments, which is what pnthapold is indexed
  // by. A segment with one side filled does not count.
  for (int32_t s = 1; s <= prev.nsegold; ++s)
    if (prev.pnthapold(1, a, s) >= 1 && prev.pnthapold(2, a, s) >= 1) return true;
  return false;
}

}  // namespace

namespace {

// An ungenotyped animal's genotype rebuilt from the previous step, waiting in the ring.
struct RebuiltSlot {
  int32_t animal = 0;
  std::vector<int8_t> geno;  // (loci 1..nloci at 0..nloci-1)
};

}  // namespace

// The main thread rebuilds the genotypes of the animals in turn while the team phases them, each
// thread on its own segments (the pipeline of the genotype record pass): no join per animal.
// An overflow stops the pass where a loop over the animals would have stopped: the first
// overflowing animal, its lowest segment.
void phase_ungenotyped_from_previous_step(RunState& rs, const StepRole& step, MatchMode mode) {
  if (step.first || step.warm_start) return;
  prepare_phasing_scratch(rs);
  const size_t nloci = static_cast<size_t>(rs.map.nloci);
  const int team = team_size(rs);
  std::vector<RebuiltSlot> ring(team == 1 ? 1 : ring_slots(nloci, 8 * static_cast<size_t>(team)));
  for (RebuiltSlot& slot : ring) slot.geno.resize(nloci);
  std::atomic<bool> overflowed{false};
  int32_t next = 1;
  int32_t last = 0;    // the last ungenotyped animal visited
  long last_seq = -1;  // its record in the ring, -1 when it held no previous pair
  long seq = 0;
  auto produce = [&](RebuiltSlot& slot) -> bool {
    if (overflowed.load(std::memory_order_relaxed)) return false;
    for (; next <= rs.an.nped; ++next) {
      const int32_t a = next;
      if (rs.an.genorec(a) != 0) continue;
      last = a;
      last_seq = -1;
      // Without a previous pair the genotype stays all missing and every segment would be passed
      // over: the team is not given it.
      if (!held_a_previous_pair(rs.prev, a)) continue;
      std::fill(slot.geno.begin(), slot.geno.end(), kMissing);
      fill_from_previous_step(rs.prev, a, slot.geno.data());
      slot.animal = a;
      last_seq = seq++;
      ++next;
      return true;
    }
    return false;
  };
  auto work = [&](RebuiltSlot& slot, long record, long lo, long hi, int t) {
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    for (long s = lo; s <= hi; ++s)
      if (!phase_library_segment(rs, slot.animal, mode, s, slot.geno.data(), scratch)) {
        record_overflow(scratch, record, s);
        overflowed.store(true, std::memory_order_relaxed);
      }
  };
  pipelined_pass(team, 1, rs.seg.nseg, ring, produce, work);
  stop_on_overflow(rs);
  // outgeno as the loop over the animals leaves it: the last one's genotype.
  if (last_seq >= 0)
    std::swap(rs.loc.outgeno.raw(), ring[static_cast<size_t>(last_seq) % ring.size()].geno);
  else if (last > 0)
    rs.loc.outgeno.fill(kMissing);
}

}  // namespace segfill
