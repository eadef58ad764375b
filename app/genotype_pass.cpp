#include "app/genotype_pass.hpp"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "data/pedigree.hpp"
#include "io/genotype_reader.hpp"
#include "phasing/allele_counts.hpp"
#include "phasing/fill.hpp"
#include "phasing/phasing_loops.hpp"
#include "phasing/pipeline.hpp"

namespace segfill {

namespace {

// Whether the iteration phases a record of density class cls: the step's first iteration the
// high-density records alone, iteration 2 the high and medium ones, later iterations every one.
bool record_is_used(const IterationRole& role, int32_t cls) {
  if (role.first) return cls == 1;
  if (role.second) return cls != 0;
  return true;
}

}  // namespace

int32_t classify_record(RunState& rs, int32_t a) {
  const int32_t nmiss = count_missing(rs.loc.outgeno.data(), rs.map.nloci);
  const int32_t cls = density_class(nmiss, rs.map.nloci, rs.haveprior);
  if (cls == 1) ++rs.nhdused;
  if (cls != 0) rs.an.density(a) = cls;
  return cls;
}

int32_t register_record(RunState& rs, const LineReader& in, const GenotypeRecord& rec, int32_t a) {
  ++rs.nread;
  rs.an.genorec(a) = rs.nread;
  rs.an.animchip(a) = rec.chip;
  const int32_t observed = place_record(rs, in, rec);
  rs.an.nobs(a) += observed;
  return observed;
}

namespace {

// A record read and prepared, waiting in the ring for the team to phase it.
struct RecordSlot {
  int32_t animal = 0;
  ParentsTyped typed;        // as they stood when the record was read
  bool fill = false;         // each thread fills its segments' loci from the previous step
  bool count = false;        // each thread counts its segments' loci (the step's first iteration)
  bool current = false;      // the animal is born from curdate on
  bool phase = false;        // the iteration uses the record
  std::vector<int8_t> geno;  // its genotype codes in locus order (loci 1..nloci)
};

// A genotyped animal without pedigree, met while reading ahead: its line goes to the log after
// the pass, unless the pass stops at a record before it.
struct UnknownAnimal {
  long after = 0;  // records published before it
  int32_t id = 0;
};

// The records a ring holds: enough for the blocks' differences to even out, and for a thread
// that lost its core for a while (see ring_slots). One thread alone reads no further ahead than
// the record it phases, which keeps that record in its cache.
size_t record_ring_slots(long nloci, int team) {
  if (team == 1) return 1;
  return ring_slots(static_cast<size_t>(nloci), 8 * static_cast<size_t>(team));
}

// Loci ranges (first, last) that no segment of the step holds: the main thread counts them.
std::vector<std::pair<long, long>> loci_outside_segments(const RunState& rs) {
  std::vector<bool> held(static_cast<size_t>(rs.map.nloci) + 1, false);
  for (int32_t s = 1; s <= rs.seg.nseg; ++s)
    for (long i = rs.seg.segstart(s); i < rs.seg.segstart(s) + rs.seg.seglen(s); ++i)
      if (i >= 1 && i <= rs.map.nloci) held[static_cast<size_t>(i)] = true;
  std::vector<std::pair<long, long>> outside;
  for (long i = 1; i <= rs.map.nloci; ++i) {
    if (held[static_cast<size_t>(i)]) continue;
    if (!outside.empty() && outside.back().second == i - 1)
      outside.back().second = i;
    else
      outside.push_back({i, i});
  }
  return outside;
}

struct alignas(64) ThreadCodeCounts {
  CodeCounts n{};
};

}  // namespace

// The main thread reads ahead while the team phases: what a sequential pass would have written
// or raised before the record it stopped at (an overflowing library, or a record that ends the
// run) is kept and given out in that order after the pass.
void genotype_record_pass(RunState& rs, Files& files, const IterationRole& role, MatchMode mode) {
  LineReader& in = files.genotypes;
  Animals& an = rs.an;
  const bool report_unknown = role.first && role.step.first;
  prepare_phasing_scratch(rs);
  std::vector<RecordSlot> ring(record_ring_slots(rs.map.nloci, team_size(rs)));
  std::vector<UnknownAnimal> unknown;
  std::exception_ptr refusal;  // the stop met while reading, after `published` records
  std::atomic<bool> overflowed{false};
  long published = 0;
  const bool counting = role.first;
  const bool first_step = role.step.first;
  const std::vector<std::pair<long, long>> outside =
      counting ? loci_outside_segments(rs) : std::vector<std::pair<long, long>>{};
  std::vector<ThreadCodeCounts> codes(static_cast<size_t>(team_size(rs)) + 1);  // the last: main's

  long records = 0;  // read by this pass
  auto produce = [&](RecordSlot& slot) -> bool {
    if (overflowed.load(std::memory_order_relaxed)) return false;  // the run ends at that record
    try {
      std::string_view line;
      for (;;) {
        if (!in.next(line)) {
          check_unchanged_end(rs, in, records);
          break;
        }
        const GenotypeRecord rec = parse_genotype_fields(in, line);
        check_unchanged_record(rs, in, records++, rec.id);
        const int32_t a = find_animal(rs, rec.id);
        if (a == 0) {
          check_digit_characters(in, rec, rs.map.nloci);
          if (report_unknown) unknown.push_back({published, rec.id});
          continue;
        }
        register_record(rs, in, rec, a);
        // The first iteration counts the filled record; later ones leave the fill to the team.
        const bool fill_here = !first_step && counting;
        if (fill_here) fill_from_previous_step(rs.prev, a, rs.loc.outgeno.data());
        const int32_t cls = counting ? classify_record(rs, a) : an.density(a);
        slot.phase = record_is_used(role, cls);
        if (slot.phase && role.second) ++rs.nused2;
        // The first iteration publishes every record, to be counted.
        if (!slot.phase && !counting) continue;
        slot.animal = a;
        slot.fill = !first_step && !fill_here;
        slot.count = counting;
        slot.current = an.birth(a) >= rs.curdate;
        for (const auto& [first, last] : outside)
          count_alleles(rs.loc, rs.loc.outgeno.data(), first, last, slot.current, first_step,
                        codes.back().n);
        slot.typed = parents_typed(rs, a);
        std::swap(slot.geno, rs.loc.outgeno.raw());
        rs.loc.outgeno.raw().resize(static_cast<size_t>(rs.map.nloci));
        ++published;
        return true;
      }
    } catch (const RunError& e) {
      refusal = std::current_exception();
      if (!is_changed_file_stop(e)) {
        try {
          check_unchanged_file(in);
        } catch (...) {
          refusal = std::current_exception();
        }
      }
    } catch (...) {
      refusal = std::current_exception();
    }
    return false;
  };
  const FillSources sources =
      !first_step && !counting ? fill_sources(rs.seg, rs.prev) : FillSources{};
  auto work = [&](RecordSlot& slot, long seq, long lo, long hi, int t) {
    PhasingScratch::Thread& scratch = rs.phasing.threads[static_cast<size_t>(t)];
    for (long s = lo; s <= hi; ++s) {
      if (slot.fill)
        fill_segment_from_previous_step(rs.prev, rs.seg, sources, slot.animal, s, slot.geno.data());
      if (slot.count)
        count_alleles(rs.loc, slot.geno.data(), rs.seg.segstart(s),
                      rs.seg.segstart(s) + rs.seg.seglen(s) - 1L, slot.current, first_step,
                      codes[static_cast<size_t>(t)].n);
      if (!slot.phase) continue;
      if (phase_record_segment(rs, slot.animal, mode, s, slot.geno.data(), slot.typed, scratch) ==
          MatchResult::overflow) {
        record_overflow(scratch, seq, s);
        overflowed.store(true, std::memory_order_relaxed);
      }
    }
  };
  pipelined_pass(team_size(rs), 1, rs.seg.nseg, ring, produce, work);
  for (const ThreadCodeCounts& c : codes)
    for (size_t k = 0; k < rs.codefreq.size(); ++k) rs.codefreq[k] += c.n[k];

  // An overflow at record n: the pass would have read no further than it.
  const int64_t stop_at = earliest_overflow_record(rs);
  for (const UnknownAnimal& u : unknown)
    if (stop_at < 0 || u.after <= stop_at)
      write_free(files.log, {"no pedigree for genotyped animal ", u.id});
  stop_on_overflow(rs);
  if (refusal) std::rethrow_exception(refusal);
}

}  // namespace segfill
