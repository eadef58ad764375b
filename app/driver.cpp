// The run driver: start-up, the loop over steps, the loop over iterations, the end of the run.
// Each point of the run is one named call; the phases live in data/, phasing/ and io/.

#include "app/driver.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/animal_outputs.hpp"
#include "app/end_of_run.hpp"
#include "app/genotype_pass.hpp"
#include "app/haplotype_listings.hpp"
#include "app/options.hpp"
#include "app/pedigree_passes.hpp"
#include "core/run_error.hpp"
#include "core/stop_signals.hpp"
#include "data/iteration_role.hpp"
#include "data/pedigree.hpp"
#include "data/run_state.hpp"
#include "data/segmentation.hpp"
#include "data/snp_map.hpp"
#include "io/chromosome_data.hpp"
#include "io/cross_overs.hpp"
#include "io/genotype_reader.hpp"
#include "io/input_stats.hpp"
#include "io/pedigree_file.hpp"
#include "io/segmentation_log.hpp"
#include "io/warm_start.hpp"
#include "phasing/allele_frequency.hpp"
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

void start_up(RunState& rs, Files& files, int argc, char** argv) {
  set_fp_mode();
  write_free(files.log, {"Output from segfill"});
  write_free(files.log, {});
  check_required_files();
  rs.phase = "reading the options and opening the files";
  read_options(rs, files);
  open_files(rs, files);
  set_constants_and_legend(rs, files.hap_inherit);
  set_thread_count(rs, files.log, argc, argv);
  read_map_and_pedigree(rs, files);
  // What is odd in the inputs is known now; the user sees it before the long part of the run.
  rs.warnings.write(stderr);
  rs.phase = "reading the prior animals";
  if (rs.haveprior) count_prior_animals(rs, files.foundpriors, files.xseg_in, files.log);
}

// The phase an out-of-memory stop names: what the run was doing, and in which step.
std::string step_phase(const RunState& rs, std::string_view what) {
  return std::string(what) + " of step " + std::to_string(rs.step);
}

// Start of every iteration: its header line, the early flag and the iteration counters.
void begin_iteration(RunState& rs, OutFile& log, const IterationRole& role) {
  write_free(log, {"Step ", role.step.number, "   Haplotype iteration ", role.number});
  // A long run shows its progress in the log at every iteration.
  log.flush();
  if (role.number >= rs.iters / 2) rs.early = 0;
  rs.nread = 0;
  rs.nhdused = 0;
  rs.nused2 = 0;
  if (!role.first) rs.st.hapcount.fill(0);
  rs.an.nobs.fill(0);
}

void run_iteration(RunState& rs, Files& files) {
  const IterationRole role = iteration_role(rs);
  const std::string iteration = ", iteration " + std::to_string(rs.iter);
  begin_iteration(rs, files.log, role);
  rs.phase = step_phase(rs, "the genotype record pass") + iteration;
  genotype_record_pass(rs, files, role, rs.early == 1 ? MatchMode::early : MatchMode::pedigree);
  if (role.first) {
    estimate_allele_frequencies(rs.loc, rs.map.nloci);
    write_input_statistics(rs, role.step, files.log);
  }
  if (role.second) write_iteration2_lines(rs, files.log);
  files.genotypes.rewind();
  if (role.last_of_run) write_cross_overs_header(files.cross_overs);
  rs.phase = step_phase(rs, "the pedigree passes") + iteration;
  progeny_bookkeeping(rs, files.log, role);
  if (rs.early == 1) return;
  phase_ungenotyped_from_previous_step(rs, role.step, MatchMode::pedigree);
  trace_inheritance(rs, files.cross_overs, role);
  phase_ungenotyped_parents(rs, role);
}

void run_step(RunState& rs, Files& files) {
  const StepRole role = step_role(rs);
  rs.phase = step_phase(rs, "cutting the genome into the segments");
  segment_genome(rs);
  write_segmentation(rs, role, files.log);
  rs.phase = "sizing the run's tables";
  size_step_tables(rs);
  rs.phase = step_phase(rs, "reading the prior records");
  // Into haps alone: the clearing packs them.
  if (role.warm_start) read_step_priors(rs, role, files.listpriors, files.foundpriors, files.log);
  rs.phase = step_phase(rs, "clearing the tables");
  // Each thread clears its own segments' tables (their pages first touched there).
  parallel_for(team_size(rs), 1, rs.seg.nseg, [&](long s, int) { clear_step_segment(rs, s); });
  clear_step_counts(rs);
  write_free(files.log, {});
  rs.iter1 = rs.haveprior ? rs.iters : 1;
  for (rs.iter = rs.iter1; rs.iter <= rs.iters; ++rs.iter) run_iteration(rs, files);
  rs.phase = "writing the per-animal outputs";
  if (role.last) write_animal_outputs(rs, files, role);
  rs.phase = step_phase(rs, "writing the haplotype listings");
  write_haplotype_listings(rs, files, role);
}

void run_phases(RunState& rs, Files& files, int argc, char** argv) {
  start_up(rs, files, argc, argv);
  // Every step runs at least three iterations: the libraries, iteration 2, the last.
  rs.iters = std::max(rs.opt.iters, 3);
  rs.steps = rs.opt.maxlen == rs.opt.minlen ? 1 : rs.opt.steps;
  rs.step = 1;
  if (rs.steps >= 1) {
    start_schedule(rs);
    write_schedule_start(rs, files.log);
    for (;;) {
      run_step(rs, files);
      ++rs.step;
      if (rs.step > rs.steps) break;
      rs.phase = step_phase(rs, "preparing the tables");
      prepare_next_step(rs);
      write_step_change(rs, step_role(rs), files.log);
    }
  }
  rs.phase = "writing the end-of-run summaries";
  write_end_of_run_summaries(rs, files);
}

std::array<OutFile*, 10> outputs(Files& f) {
  return {&f.xseg,       &f.do_not_distrib,  &f.hap_filled,  &f.hap_list,
          &f.hap_found,  &f.cross_overs,     &f.hap_inherit, &f.allele_frequency,
          &f.haplotypes, &f.genotypes_filled};
}

// All or nothing: every output is written through to the disk before the first one replaces the
// file of its name, so a write that fails leaves every earlier output as it was; a rename that
// fails puts back the earlier files of those renamed before it. A stop signal sent during the
// renames waits until every output is in place and no earlier file keeps a second name.
void put_outputs_in_place(Files& f) {
  for (OutFile* out : outputs(f)) out->finish();
  const HeldStopSignals held;
  try {
    for (OutFile* out : outputs(f)) out->put_in_place();
  } catch (const RunError&) {
    for (OutFile* out : outputs(f)) out->restore_earlier();
    throw;
  }
  for (OutFile* out : outputs(f)) out->forget_earlier();
}

RunError fatal(std::string message) {
  return RunError{StopKind::fatal, kStatusTextFatal, std::move(message), {}};
}

// The stop for what a phase threw (on the main thread, or on a thread of a team and rethrown
// after the join).
RunError stop_of(const RunState& rs, const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const RunError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return fatal("segfill: out of memory while " + rs.phase);
  } catch (const std::length_error&) {
    return fatal("segfill: a table of the run is too large for this machine (while " + rs.phase +
                 ")");
  } catch (const std::exception& e) {
    return fatal("segfill: " + std::string(e.what()) + " (while " + rs.phase + ")");
  } catch (...) {
    return fatal("segfill: an unknown error while " + rs.phase);
  }
}

// A run that stops: its temporaries go, the earlier outputs stay, the log and standard error
// say why. Nothing escapes it, not even a lack of memory for the message.
int stop_run(RunState& rs, Files& files, const std::exception_ptr& thrown) noexcept {
  for (OutFile* out : outputs(files)) out->discard();
  try {
    const RunError e = stop_of(rs, thrown);
    try {
      write_stop_lines(files.log, e);
      if (e.kind == StopKind::fatal) write_free(files.log, {e.message});
      files.log.flush();
    } catch (const RunError& w) {
      std::fprintf(stderr, "%s\n", w.message.c_str());
    } catch (...) {
      // No memory for the log's lines: standard error still says why.
    }
    rs.warnings.write(stderr);
    // Standard error says why too, for a user who sends the run log to a file.
    std::fprintf(stderr, "%s\n", stop_reason(e).c_str());
    if (e.kind == StopKind::numeric) std::fprintf(stderr, "%d\n", e.status);
    return e.status;
  } catch (...) {
    std::fputs("segfill: out of memory while stopping the run\n", stderr);
    return kStatusTextFatal;
  }
}

constexpr const char* kUsage =
    "usage: segfill [threads]\n"
    "       segfill -h | --help | --version\n"
    "\n"
    "Phases and imputes the SNP genotypes of related animals. Run it in a folder holding the\n"
    "input files; the run log goes to standard output.\n"
    "\n"
    "  threads   the number of threads; only its first two characters are read. It is capped\n"
    "            at OMP_NUM_THREADS (or the number of processors), so segfill 20 runs as many\n"
    "            as these allow; 0 or a negative number runs one thread. An argument that is\n"
    "            no number ends the run with status 2, but only once the four input files are\n"
    "            found and segfill.options is read. Without it: the smaller of 6 and\n"
    "            OMP_NUM_THREADS (or the number of processors).\n"
    "\n"
    "Inputs:  segfill.options, pedigree.file, genotypes.txt, chromosome.data; for a start from\n"
    "         an earlier run also hap.listpriors, hap.foundpriors and hap.Xseg\n"
    "Outputs: genotypes.filled, haplotypes.txt, hap.filled, do_not_distrib, hap.inherit,\n"
    "         hap.list, hap.found, hap.Xseg, cross.overs, allele.frequency; written as\n"
    "         .segfill-partial.<name> and put in place only when the run ends normally\n"
    "\n"
    "Exit status 0 on a normal end; otherwise standard error says why and the earlier\n"
    "outputs stay as they were.\n"
    "The file formats, the options and the exit statuses: README.md of the segfill sources\n"
    "(" SEGFILL_SOURCE_README ").\n";

// segfill -h, --help and --version answer on standard output and touch no file.
std::optional<int> answer_request(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "-h" || arg == "--help")
    std::fputs(kUsage, stdout);
  else if (arg == "--version")
    std::fputs("segfill " SEGFILL_VERSION "\n", stdout);
  else
    return std::nullopt;
  return std::fflush(stdout) == 0 ? kStatusNormal : kStatusTextFatal;
}

}  // namespace

void read_map_and_pedigree(RunState& rs, Files& files) {
  rs.phase = "reading chromosome.data";
  read_snp_map_pass1(rs, files.chromosome, files.log);
  size_chromosome_tables(rs);
  read_snp_map_pass2(rs, files.chromosome, files.log);
  rs.phase = "counting pedigree.file and genotypes.txt";
  count_pedigree(rs, files.pedigree, files.log);
  count_genotype_records(rs, files.genotypes, files.log);
  rs.phase = "sizing the run's tables";
  size_id_hash_table(rs);
  size_animal_and_locus_tables(rs);
  rs.phase = "reading pedigree.file";
  read_pedigree(rs, files.pedigree);
  derive_frequency_dates(rs);
  write_frequency_dates(rs, files.log);
  convert_parents(rs);
  write_pedigree_lines(rs, files.log);
  check_pedigree(rs);
}

int run_segfill(int argc, char** argv) {
  if (const std::optional<int> answered = answer_request(argc, argv)) return *answered;
  // A file-size limit then fails the write, which names its file, as a full disk does.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before the first temporary exists, on the thread that later renames the outputs.
  install_stop_signal_handlers();
  RunState rs;
  Files files;  // the driver's own: each reader and writer is handed the file it needs
  files.log.attach_stdout();
  try {
    run_phases(rs, files, argc, argv);
    rs.phase = "putting the outputs in place";
    put_outputs_in_place(files);
    // Only now: every output is written whole and in place.
    write_closing_line(files.log);
    files.log.close();
    return kStatusNormal;
  } catch (...) {
    return stop_run(rs, files, std::current_exception());
  }
}

}  // namespace segfill
