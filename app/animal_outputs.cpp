#include "app/animal_outputs.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "data/pedigree.hpp"
#include "io/digit_record.hpp"
#include "io/genotype_rematch.hpp"
#include "io/hap_filled.hpp"
#include "io/hap_inherit_records.hpp"
#include "io/hap_listings.hpp"
#include "io/hap_xseg.hpp"
#include "io/haplotypes_txt.hpp"
#include "phasing/accuracy.hpp"
#include "phasing/imputed_genotype.hpp"
#include "phasing/listed_haplotypes.hpp"
#include "phasing/pipeline.hpp"

namespace segfill {

namespace {

// The log heading in open_outputs spells this number out, so the two change together.
constexpr int32_t kEchoedAnimals = 10;
constexpr long kEchoedCodes = 50;
constexpr long kGenotypeDigitsPerLine = 999999999;

void open_outputs(RunState& rs, Files& f) {
  write_free(f.log, {});
  rs.nhd = std::max(rs.nhd, rs.nref);
  write_hap_xseg(f.xseg, rs.nhd, rs.seg.Xseg);
  write_hap_filled_header(f.hap_filled);
  write_free(f.log, {"First 10 genotypes created"});
  write_free(f.log, {});
  rs.st.hapcount.fill(0);
  rs.nrec = 0;
  rs.loc.misscnt.fill(0);
  rs.loc.missimp.fill(0);
  rs.codefreq.fill(0);
  rs.recid = 0;
  Animals& an = rs.an;
  std::copy(an.animid.data() + 1, an.animid.data() + 1 + an.maxped, an.sortid.data());
  std::sort(an.sortid.data(), an.sortid.data() + an.nped);
  rs.nimp = rs.nmale = rs.npoor = rs.nmatch = 0;
  if (an.nped >= 1) rs.xoexp = genome_length_term(rs.map.genomelen);
}

AccuracyRecord accuracy_record(const RunState& rs, int32_t a, int32_t filled, float corr2) {
  return {rs.an.animid(a), rs.an.animchip(a), rs.an.ngprog(a), rs.an.nobs(a), filled, corr2};
}

// The per-animal outputs are computed and formatted by the team in batches of animals (each
// thread a contiguous block of each batch) while the main thread reads genotypes.txt back for
// the next batches and writes the finished ones in order: every file gets its records in ID
// order, and what the records sum is counted per thread and added in thread order.

// One visited animal of a batch.
struct AnimalItem {
  int32_t id = 0, a = 0;
  bool matched = false;          // its record was read back: its observed genotypes below
  bool stopped = false;          // the read-back stopped the run at it: no genotype written
  std::vector<int8_t> observed;  // (0..nloci-1) as mapgeno held them
  // Set by the team:
  bool genotyped = false, distrib = false, written = false, male = false, poor = false;
  std::array<int8_t, kEchoedCodes> echo{};  // the first codes of its genotype, before recoding
};

// A thread's lines of one batch, file by file; its block of the batch is contiguous, so the
// threads' captures in thread order hold the records in ID order.
struct Captures {
  OutFile do_not_distrib, hap_found, hap_filled, hap_inherit, genotypes_filled, haplotypes;
  void capture_like(Files& f) {
    do_not_distrib.capture_like(f.do_not_distrib);
    hap_found.capture_like(f.hap_found);
    hap_filled.capture_like(f.hap_filled);
    hap_inherit.capture_like(f.hap_inherit);
    genotypes_filled.capture_like(f.genotypes_filled);
    haplotypes.capture_like(f.haplotypes);
  }
  void move_into(Files& f) {
    move(do_not_distrib, f.do_not_distrib);
    move(hap_found, f.hap_found);
    move(hap_filled, f.hap_filled);
    move(hap_inherit, f.hap_inherit);
    move(genotypes_filled, f.genotypes_filled);
    move(haplotypes, f.haplotypes);
  }
  static void move(OutFile& from, OutFile& to) {
    to.write_lines(from.captured());
    from.captured().clear();
  }
};

struct AnimalBatch {
  long seq = 0;  // batches before it
  long n = 0;    // animals held
  std::vector<AnimalItem> items;
  std::vector<Captures> out;  // by thread
};

// A thread's working space, kept from animal to animal, and its share of the sums.
struct alignas(64) OutputThread {
  std::vector<int8_t> side1, side2;            // (0..nloci-1) the animal's alleles, locus order
  std::vector<int8_t> geno;                    // (0..nloci-1) its genotype
  std::vector<int8_t> hapline;                 // (0..2*nloci-1) its haplotypes.txt digits
  std::string genotypes, haplotypes, inherit;  // line buffers
  Table1<int32_t> misscnt, missimp;
  std::array<int64_t, 10> codefreq{};
};

// What the team shares, read only.
struct OutputContext {
  StepRole step;                // the run's last step
  UnknownAlleleDigits unknown;  // haplotypes.txt digits of unknown alleles
  long x_from = 0;              // 0-based first X-specific locus, nloci without an X
};

void output_animal(const RunState& rs, const OutputContext& cx, AnimalItem& item, OutputThread& w,
                   Captures& out) {
  const Animals& an = rs.an;
  const int32_t a = item.a;
  const bool genotyped = an.genorec(a) >= 1;
  const long nloci = rs.map.nloci;
  item.genotyped = genotyped;
  gather_haplotypes(rs, a, w.side1.data(), w.side2.data());
  const int32_t filled = filled_count(known_alleles(w.side1.data(), w.side2.data(), nloci),
                                      genotyped, an.density(a), an.nobs(a));
  const float corr2 =
      accuracy_estimate(an.nobs(a), rs.map.nloci, rs.nhd, rs.xoexp, an.ngprog(a), filled);
  const Distribution d = distribution_decision(corr2, genotyped, an.sex(a), rs.opt.damout);
  item.male = d.male;
  item.poor = d.poor;
  item.distrib = d.distrib;
  if (d.poor) write_accuracy_record(out.do_not_distrib, accuracy_record(rs, a, filled, corr2));
  if (!d.distrib) return;
  // A distributed ungenotyped animal: its hap.found records (its library counts are added by
  // the main thread).
  if (!genotyped && lists_records(rs, cx.step))
    for (int32_t p = 1; p <= 2; ++p) write_hap_found_record(rs, cx.step, out.hap_found, a, p);
  write_accuracy_record(out.hap_filled, accuracy_record(rs, a, filled, corr2));
  write_hap_inherit_records(rs, out.hap_inherit, a, w.inherit);
  if (item.stopped) return;
  int8_t* g = w.geno.data();
  create_genotype(w.side1.data(), w.side2.data(), nloci, an.sex(a) == 'M' ? cx.x_from : nloci, g);
  if (item.matched) overlay_observed(item.observed.data(), g, rs.map.nloci);
  item.written = true;
  std::copy(g, g + std::min(nloci, kEchoedCodes), item.echo.begin());
  count_codes(g, nloci, w.codefreq);
  recode_for_output(rs.opt.genout, rs.loc.afreq.data(), g, nloci);
  count_missing(g, nloci, !genotyped, w.misscnt, w.missimp);
  if (rs.opt.genout >= 1)
    write_digit_record(out.genotypes_filled, w.genotypes, an.animid(a), an.animchip(a),
                       rs.map.nloci, g, nloci, kGenotypeDigitsPerLine);
  if (rs.opt.hapout == 1) {
    build_haplotype_line(w.side1.data(), w.side2.data(), genotyped, cx.unknown, nloci,
                         w.hapline.data());
    write_haplotypes_record(out.haplotypes, w.haplotypes, an.animid(a), rs.map.nloci,
                            w.hapline.data());
  }
}

// The main thread's part of a finished batch: its lines, its library counts and counters, and
// the echo of the first genotypes, animal by animal.
void write_batch(RunState& rs, Files& files, AnimalBatch& b) {
  for (Captures& c : b.out) c.move_into(files);
  const long nloci = rs.map.nloci;
  for (long i = 0; i < b.n; ++i) {
    const AnimalItem& item = b.items[static_cast<size_t>(i)];
    if (item.male) ++rs.nmale;
    if (item.poor) ++rs.npoor;
    if (item.distrib && !item.genotyped)
      for (int32_t s = 1; s <= rs.seg.nseg; ++s) count_pair(rs.st, item.a, s);
    if (!item.written) continue;
    ++rs.nrec;
    if (!item.genotyped) ++rs.nimp;
    if (rs.nrec <= kEchoedAnimals)
      Fixed()
          .I(10, item.id)
          .X(2)
          .digits(item.echo.data(), std::min(nloci, kEchoedCodes))
          .write(files.log);
  }
  b.n = 0;
}

}  // namespace

void write_animal_outputs(RunState& rs, Files& files, const StepRole& step) {
  open_outputs(rs, files);
  const long nloci = rs.map.nloci;
  OutputContext cx;
  cx.step = step;
  if (rs.opt.hapout == 1) cx.unknown = unknown_allele_digits(rs.loc.afreq, rs.map.nloci);
  cx.x_from = first_x_locus(rs);
  const size_t team = static_cast<size_t>(team_size(rs));
  std::vector<OutputThread> threads(team);
  for (OutputThread& w : threads) {
    w.side1.resize(static_cast<size_t>(nloci));
    w.side2.resize(static_cast<size_t>(nloci));
    w.geno.resize(static_cast<size_t>(nloci));
    if (rs.opt.hapout == 1) w.hapline.resize(2 * static_cast<size_t>(nloci));
    w.misscnt.size({rs.loc.misscnt.lo(), rs.loc.misscnt.hi()}, 0);
    w.missimp.size({rs.loc.missimp.lo(), rs.loc.missimp.hi()}, 0);
  }
  // An animal or so per thread and batch, enough batches in flight for the threads' blocks to even
  // out and for a thread that lost its core for a while (an animal holds about four times nloci
  // bytes: its observed genotypes and its lines).
  // A team of one takes an animal at a time: its lines are written while still in the cache.
  const long per_batch = team == 1 ? 1 : std::max<long>(8, static_cast<long>(team));
  std::vector<AnimalBatch> ring(
      team == 1 ? 2
                : std::min<size_t>(ring_slots(4 * static_cast<size_t>(nloci) * per_batch, 3), 64));
  for (AnimalBatch& b : ring) {
    b.items.resize(static_cast<size_t>(per_batch));
    b.out = std::vector<Captures>(team);
    for (Captures& c : b.out) c.capture_like(files);
  }
  GenotypeRematch rematch;
  std::exception_ptr stop;  // a stop met reading genotypes.txt back, at the animal marked
  int32_t next = 1;
  long batches = 0;
  auto produce = [&](AnimalBatch& b) -> bool {
    write_batch(rs, files, b);  // what the slot held: finished by every thread
    if (stop) return false;
    b.seq = batches++;
    for (; b.n < per_batch && next <= rs.an.nped; ++next) {
      AnimalItem& item = b.items[static_cast<size_t>(b.n++)];
      std::vector<int8_t> observed = std::move(item.observed);  // its room kept
      item = AnimalItem{};
      item.observed = std::move(observed);
      item.id = rs.an.sortid(next);
      item.a = find_animal(rs, item.id);
      // Every animal takes its turn in the read-back, so the walk over the file stays in step.
      try {
        item.matched = rematch_animal(rs, files.genotypes, rematch, item.id);
      } catch (...) {
        stop = std::current_exception();
        item.stopped = true;
        ++next;
        break;
      }
      rs.recid = rematch.recid;
      if (item.matched)
        item.observed.assign(rs.loc.mapgeno.data(), rs.loc.mapgeno.data() + rs.map.nloci);
    }
    return b.n > 0;
  };
  auto work = [&](AnimalBatch& b, long, long lo, long hi, int t) {
    OutputThread& w = threads[static_cast<size_t>(t)];
    Captures& out = b.out[static_cast<size_t>(t)];
    for (long i = lo; i <= std::min(hi, b.n - 1); ++i)
      output_animal(rs, cx, b.items[static_cast<size_t>(i)], w, out);
  };
  pipelined_pass(team_size(rs), 0, per_batch - 1, ring, produce, work);
  // The batches still in the ring, oldest first.
  std::sort(ring.begin(), ring.end(),
            [](const AnimalBatch& x, const AnimalBatch& y) { return x.seq < y.seq; });
  for (AnimalBatch& b : ring) write_batch(rs, files, b);
  for (const OutputThread& w : threads) {
    for (long i = rs.loc.misscnt.lo(); i <= rs.loc.misscnt.hi(); ++i)
      rs.loc.misscnt(i) += w.misscnt(i);
    for (long i = rs.loc.missimp.lo(); i <= rs.loc.missimp.hi(); ++i)
      rs.loc.missimp(i) += w.missimp(i);
    for (size_t k = 0; k < rs.codefreq.size(); ++k) rs.codefreq[k] += w.codefreq[k];
  }
  if (stop) std::rethrow_exception(stop);
  finish_rematch(rs, files.genotypes, rematch);
  rs.nmatch = rematch.nmatch;
  OutFile& log = files.log;
  write_free(log, {});
  write_free(log, {rs.nmatch, " genotype records rematched to output"});
  if (rs.nmatch != rs.nread)
    write_free(log, {rs.nread, " genotype records expected - MUST SORT BY ID"});
}

}  // namespace segfill
