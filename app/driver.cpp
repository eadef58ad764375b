// The run driver: start-up, the loop over steps, the loop over iterations, the end of the run.
// Each point of the run is one named call; the phases live in data/, phasing/ and io/.

#include "app/driver.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "app/animal_outputs.hpp"
#include "app/end_of_run.hpp"
#include "app/genotype_pass.hpp"
#include "app/haplotype_listings.hpp"
#include "app/options.hpp"
#include "app/pedigree_passes.hpp"
#include "core/run_error.hpp"
#include "data/pedigree.hpp"
#include "data/run_state.hpp"
#include "data/segmentation.hpp"
#include "data/snp_map.hpp"
#include "io/cross_overs.hpp"
#include "io/genotype_reader.hpp"
#include "io/input_stats.hpp"
#include "io/warm_start.hpp"
#include "phasing/parallel.hpp"
#include "phasing/phasing_loops.hpp"

namespace segfill {

namespace {

// The four required inputs, tested in this order; the first missing one ends the run.
void check_required_files() {
  struct Required {
    const char* name;
    int status;
  };
  for (const Required& r :
       {Required{"segfill.options", kStatusNoOptions}, Required{"pedigree.file", kStatusNoPedigree},
        Required{"genotypes.txt", kStatusNoGenotypes}, Required{"chromosome.data", kStatusNoMap}})
    if (!file_exists(r.name))
      stop_with_status(r.status, {{std::string("file ") + r.name + " is missing"}});
}

void start_up(RunState& rs, int argc, char** argv) {
  set_fp_mode();
  write_free(rs.files.log, {"Output from segfill"});
  write_free(rs.files.log, {});
  check_required_files();
  read_options(rs);
  open_files(rs);
  set_constants_and_legend(rs);
  set_thread_count(rs, argc, argv);
  read_map_and_pedigree(rs);
  if (rs.haveprior) count_prior_animals(rs);
}

// Start of every iteration: its header line, the early flag and the iteration counters.
void begin_iteration(RunState& rs) {
  write_free(rs.files.log, {"Step ", rs.step, "   Haplotype iteration ", rs.iter});
  // A long run shows its progress in the log at every iteration.
  rs.files.log.flush();
  if (rs.iter >= rs.iters / 2) rs.early = 0;
  rs.nread = 0;
  rs.nhdused = 0;
  rs.nused2 = 0;
  if (rs.iter > rs.iter1) rs.st.hapcount.fill(0);
  rs.an.nobs.fill(0);
}

void run_iteration(RunState& rs) {
  begin_iteration(rs);
  genotype_record_pass(rs, rs.early == 1 ? MatchMode::early : MatchMode::pedigree);
  if (rs.iter == rs.iter1) write_input_statistics(rs);
  if (rs.iter == 2) write_iteration2_lines(rs);
  rs.files.genotypes.rewind();
  if (rs.iter == rs.iters && rs.step == rs.steps)
    write_cross_overs_header(rs.files.cross_overs);
  progeny_bookkeeping(rs);
  if (rs.early == 1) return;
  if (rs.step >= 2 && !rs.haveprior) phase_ungenotyped_from_previous_step(rs, MatchMode::pedigree);
  trace_inheritance(rs);
  phase_ungenotyped_parents(rs);
}

void run_step(RunState& rs) {
  segment_genome(rs);
  size_step_tables(rs);
  if (rs.haveprior) read_step_priors(rs);  // into haps alone: the clearing packs them
  // Each thread clears its own segments' tables (their pages first touched there).
  parallel_for(1, rs.seg.nseg, [&](long s) { clear_step_segment(rs, s); });
  clear_step_counts(rs);
  if (rs.iters < 3) rs.iters = 3;
  write_free(rs.files.log, {});
  rs.iter1 = rs.haveprior ? rs.iters : 1;
  for (rs.iter = rs.iter1; rs.iter <= rs.iters; ++rs.iter) run_iteration(rs);
  if (rs.step == rs.steps) write_animal_outputs(rs);
  write_haplotype_listings(rs);
}

void run_phases(RunState& rs, int argc, char** argv) {
  start_up(rs, argc, argv);
  rs.iters = rs.opt.iters;
  rs.steps = rs.opt.maxlen == rs.opt.minlen ? 1 : rs.opt.steps;
  rs.step = 1;
  for (int j = 0; j < 6; ++j) rs.gentable[4][j] = rs.gentable[5][j] = 5;
  if (rs.steps >= 1) {
    start_schedule(rs);
    for (;;) {
      run_step(rs);
      ++rs.step;
      if (rs.step > rs.steps) break;
      prepare_next_step(rs);
    }
  }
  write_end_of_run_summaries(rs);
}

// Flushes and closes every output file; false when one of them could not be written whole (its
// error is on standard error).
bool flush_all(Files& f) {
  bool ok = true;
  for (OutFile* out :
       {&f.log, &f.xseg, &f.do_not_distrib, &f.hap_filled, &f.hap_list, &f.hap_found,
        &f.cross_overs, &f.hap_inherit, &f.allele_frequency, &f.haplotypes, &f.genotypes_filled}) {
    try {
      out->close();
    } catch (const RunError& e) {
      std::fprintf(stderr, "%s\n", e.message.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

void read_map_and_pedigree(RunState& rs) {
  read_snp_map_pass1(rs);
  size_chromosome_tables(rs);
  read_snp_map_pass2(rs);
  count_pedigree(rs);
  count_genotype_records(rs);
  size_id_hash_table(rs);
  size_animal_and_locus_tables(rs);
  read_pedigree(rs);
  derive_frequency_dates(rs);
  convert_parents(rs);
}

int run_segfill(int argc, char** argv) {
  RunState rs;
  rs.files.log.attach_stdout();
  try {
    run_phases(rs, argc, argv);
  } catch (const RunError& e) {
    // The stop's own lines end the run log; a failure to write them changes nothing of the end.
    try {
      write_stop_lines(rs.files.log, e);
    } catch (const RunError& w) {
      std::fprintf(stderr, "%s\n", w.message.c_str());
    }
    flush_all(rs.files);
    // Standard error says why too, for a user who sends the run log to a file.
    std::fprintf(stderr, "%s\n", stop_reason(e).c_str());
    if (e.kind == StopKind::numeric) std::fprintf(stderr, "%d\n", e.status);
    return e.status;
  } catch (const std::bad_alloc&) {
    flush_all(rs.files);
    std::fprintf(stderr, "segfill: out of memory while sizing the run's tables\n");
    return kStatusTextFatal;
  } catch (const std::length_error&) {
    flush_all(rs.files);
    std::fprintf(stderr, "segfill: a table of the run is too large for this machine\n");
    return kStatusTextFatal;
  }
  // A run whose files could not be written whole did not end normally.
  return flush_all(rs.files) ? kStatusNormal : kStatusTextFatal;
}

}  // namespace segfill
