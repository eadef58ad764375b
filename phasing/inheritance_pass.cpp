#include "phasing/inheritance_pass.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "phasing/code_resolution.hpp"
#include "phasing/inheritance.hpp"
#include "phasing/parallel.hpp"
#include "phasing/phasing_loops.hpp"

namespace segfill {

namespace {

// The last animal whose codes a thread has traced on its block (resolution aside), on its own
// cache line.
struct alignas(64) Traced {
  std::atomic<int32_t> animal{0};
};

// The run of one animal on a chromosome whose segments more than one thread owns: found once, by
// the first thread that needs it.
struct SharedRun {
  enum : int32_t { kNone = 0, kFinding = 1, kFound = 2 };
  std::atomic<int32_t> state{kNone};
  OpenRun run;
};

// A thread's part of a chromosome: its segments lo..hi of chromosome c.
struct ChromosomePart {
  int32_t c = 0;
  long lo = 0, hi = -1;
  int shared = -1;  // the chromosome's number among those shared by threads, -1 when it is not
};

// How the segments are divided: thread t owns first[t]..first[t + 1] - 1.
struct Blocks {
  std::vector<long> first;
  std::vector<int> owner;      // (1..nseg) the owning thread of segment s
  std::vector<int> shared_of;  // (minchrome..maxchrome) -1, or the shared chromosome's number
  int nshared = 0;
};

Blocks divide_segments(const RunState& rs, int threads) {
  const long nseg = rs.seg.nseg;
  Blocks b;
  b.first.resize(static_cast<size_t>(threads) + 1);
  for (int t = 0; t < threads; ++t)
    b.first[static_cast<size_t>(t)] = block_of(1, nseg, t, threads).lo;
  b.first[static_cast<size_t>(threads)] = nseg + 1;
  b.owner.assign(static_cast<size_t>(nseg) + 1, 0);
  for (int t = 0; t < threads; ++t)
    for (long s = b.first[static_cast<size_t>(t)]; s < b.first[static_cast<size_t>(t) + 1]; ++s)
      b.owner[static_cast<size_t>(s)] = t;
  const SnpMap& m = rs.map;
  b.shared_of.assign(static_cast<size_t>(std::max(m.maxchrome - m.minchrome + 1, 0)), -1);
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const long f = m.chrseg1(c), l = m.chrsegn(c);
    if (f < 1 || l < f) continue;
    if (b.owner[static_cast<size_t>(f)] != b.owner[static_cast<size_t>(l)])
      b.shared_of[static_cast<size_t>(c - m.minchrome)] = b.nshared++;
  }
  return b;
}

std::vector<ChromosomePart> parts_of(const RunState& rs, const Blocks& b, long lo, long hi) {
  std::vector<ChromosomePart> parts;
  const SnpMap& m = rs.map;
  for (int32_t c = m.minchrome; c <= m.maxchrome; ++c) {
    const long f = std::max<long>(m.chrseg1(c), lo), l = std::min<long>(m.chrsegn(c), hi);
    if (f > l) continue;
    parts.push_back({c, f, l, b.shared_of[static_cast<size_t>(c - m.minchrome)]});
  }
  return parts;
}

// Progeny slots of every animal as the animals before it leave them; an.progstart is left as
// after the last animal.
std::vector<ProgenySlots> progeny_slots(RunState& rs) {
  Animals& an = rs.an;
  std::vector<ProgenySlots> slots(static_cast<size_t>(an.maxped) + 1);
  for (int32_t a = 1; a <= an.maxped; ++a) {
    slots[static_cast<size_t>(a)] = progeny_slots_now(an, a);
    for (int k = 1; k <= 2; ++k) {
      const int32_t q = an.parents(k, a);
      if (q >= 1) an.progstart(q) += 1;
    }
  }
  return slots;
}

}  // namespace

void trace_all_animals(RunState& rs, bool record_crossovers) {
  const int32_t n = rs.an.maxped;
  const long nseg = rs.seg.nseg;
  const std::vector<ProgenySlots> slots = progeny_slots(rs);
  prepare_phasing_scratch(rs);
  for (PhasingScratch::Thread& t : rs.phasing.threads) {
    t.crossovers.clear();
    t.crossover_start.clear();
  }
  if (n < 1 || nseg < 1) return;
  const Code2 open = code("??");
  Blocks blocks;
  std::vector<Traced> traced;
  std::vector<SharedRun> runs;
  on_team(team_size(rs), [&](const Team& team) {
    const int t = team.t;
    team.single([&] {
      blocks = divide_segments(rs, team.size);
      traced = std::vector<Traced>(static_cast<size_t>(team.size));
      runs = std::vector<SharedRun>(static_cast<size_t>(blocks.nshared) *
                                    (static_cast<size_t>(n) + 1));
    });  // the single's barrier: every thread sees the blocks
    std::atomic<int32_t>& mine = traced[static_cast<size_t>(t)].animal;
    // Once the thread leaves (at the end, or stopping), no one waits for it to trace an animal.
    const auto traced_all = team.on_leaving([&] {
      mine.store(std::numeric_limits<int32_t>::max(), std::memory_order_release);
      mine.notify_all();
    });
    const long lo = blocks.first[static_cast<size_t>(t)];
    const long hi = blocks.first[static_cast<size_t>(t) + 1] - 1;
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    std::vector<CrossOver>* found = record_crossovers ? &scratch.crossovers : nullptr;
    if (record_crossovers) scratch.crossover_start.assign(static_cast<size_t>(n) + 2, 0);
    const std::vector<ChromosomePart> parts = parts_of(rs, blocks, lo, hi);
    // Waits until the owner of segment s has traced animal a.
    auto wait_traced = [&](int32_t a, long s) {
      const int u = blocks.owner[static_cast<size_t>(s)];
      if (u == t) return;
      team.wait_until(traced[static_cast<size_t>(u)].animal, [a](int32_t v) { return v >= a; });
    };
    for (int32_t a = 1; lo <= hi && a <= n; ++a) {
      team.leave_if_stopping();
      if (record_crossovers)
        scratch.crossover_start[static_cast<size_t>(a)] = static_cast<uint32_t>(found->size());
      for (long s = lo; s <= hi; ++s)
        inherit_segment(rs, a, s, slots[static_cast<size_t>(a)], found);
      mine.store(a, std::memory_order_release);
      mine.notify_all();
      for (const ChromosomePart& p : parts) {
        long s = p.lo;
        while (s <= p.hi && rs.st.hapinh(1, a, s) != open) ++s;
        if (s > p.hi) continue;  // the run lies in open codes: none of it is here
        OpenRun run;
        if (p.shared < 0) {
          run = find_open_run(rs, a, p.c);
        } else {
          SharedRun& e = runs[static_cast<size_t>(a) * static_cast<size_t>(blocks.nshared) +
                              static_cast<size_t>(p.shared)];
          int32_t state = SharedRun::kNone;
          if (e.state.compare_exchange_strong(state, SharedRun::kFinding,
                                              std::memory_order_acq_rel)) {
            // Found or not (this thread stopping), the others waiting on it go on.
            const auto settled = team.on_leaving([&] {
              e.state.store(SharedRun::kFound, std::memory_order_release);
              e.state.notify_all();
            });
            e.run = find_open_run(rs, a, p.c, [&](long r) { wait_traced(a, r); });
          } else {
            team.wait_until(e.state, [](int32_t v) { return v == SharedRun::kFound; });
          }
          run = e.run;
        }
        for (long r = std::max(run.r1, p.lo); r <= std::min(run.r2, p.hi); ++r)
          resolve_open_segment(rs, a, run, r);
      }
    }
    if (record_crossovers)
      scratch.crossover_start[static_cast<size_t>(n) + 1] = static_cast<uint32_t>(found->size());
  });
}

}  // namespace segfill
