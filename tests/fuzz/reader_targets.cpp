/*
 * Runs the program's input readers on arbitrary bytes. A target puts the bytes in place of one
 * input file, takes the other files it needs from the context folder, and calls the stages in the
 * driver's order, so that a reader meets the state it would find in a run. The bytes reach the
 * readers through files in a scratch folder that lasts as long as the process. RunState and Files
 * are built anew for each input, while the scratch folder and the cached context are shared
 * between inputs.
 */
#include "tests/fuzz/reader_targets.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/driver.hpp"
#include "app/genotype_pass.hpp"
#include "app/options.hpp"
#include "core/run_error.hpp"
#include "data/run_state.hpp"
#include "data/segmentation.hpp"
#include "data/snp_map.hpp"
#include "io/chromosome_data.hpp"
#include "io/segmentation_log.hpp"
#include "io/warm_start.hpp"

namespace segfill::fuzz {

namespace {

// A folder of its own for the files of one process's targets, removed at exit.
class Scratch {
 public:
  // mkdtemp overwrites the six X's in place, so dir_ may be set only after the call.
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "segfill_fuzz_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no scratch folder");
    dir_ = tmpl;
  }
  // The error_code form keeps a failed removal from throwing out of a destructor.
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }
  // A repeated name overwrites the file of the input before. The unnamed stream is destroyed at
  // the end of its statement, which closes the file before the path is handed to a reader.
  std::string put(const char* name, std::string_view bytes) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
  }

 private:
  std::filesystem::path dir_;
};

const Scratch& scratch() {
  static const Scratch s;
  return s;
}

// A file that cannot be opened gives an empty string, not an error.
std::string context(const char* name) {
  std::ifstream in(std::filesystem::path(context_dir()) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The context files, read once.
struct Context {
  std::string options = context("segfill.options"), map = context("chromosome.data"),
              pedigree = context("pedigree.file"), genotypes = context("genotypes.txt"),
              list = context("hap.listpriors"), found = context("hap.foundpriors"),
              xseg = context("hap.Xseg");
};
const Context& ctx() {
  static const Context c;
  return c;
}

void open_input(LineReader& in, const char* name, std::string_view bytes) {
  in.open(scratch().put(name, bytes));
}

// The options of the context run: two steps of at most 20 and 10 loci, three iterations.
void set_options(RunState& rs) {
  Options& o = rs.opt;
  o.iters = 3;
  o.maxlen = 20;
  o.minlen = 10;
  o.steps = 2;
  o.maxhap = 40;
  o.listout = 1;
  o.errate = 0.005f;
  // These two are set along with the options because run_steps goes by them.
  rs.iters = 3;
  rs.steps = 2;
}

// Start-up from the SNP map to the parents, as the driver runs it.
void start(RunState& rs, Files& files, std::string_view map, std::string_view pedigree,
           std::string_view genotypes) {
  set_options(rs);
  open_input(files.chromosome, "chromosome.data", map);
  open_input(files.pedigree, "pedigree.file", pedigree);
  open_input(files.genotypes, "genotypes.txt", genotypes);
  files.genotypes.skip_blank_lines(true);  // as the run opens it
  read_map_and_pedigree(rs, files);
}

// Every step as the driver runs it, each with one genotype record pass in its first iteration.
void run_steps(RunState& rs, Files& files) {
  start_schedule(rs);
  write_schedule_start(rs, files.log);
  // The loop leaves by the break, before prepare_next_step, so rs.step ends at the last step and
  // nothing is prepared for a step past it.
  for (rs.step = 1;; ++rs.step) {
    segment_genome(rs);
    write_segmentation(rs, step_role(rs), files.log);
    size_step_tables(rs);
    if (rs.haveprior)
      read_step_priors(rs, step_role(rs), files.listpriors, files.foundpriors, files.log);
    clear_step_tables(rs);
    // With priors a step goes straight to its last iteration, 3; without them it takes the first.
    // The bound below is 3 / 2 = 1 in whole numbers, so either way early is cleared and the pass
    // uses MatchMode::pedigree.
    rs.iter1 = rs.haveprior ? rs.iters : 1;
    rs.iter = rs.iter1;
    if (rs.iter >= rs.iters / 2) rs.early = 0;
    genotype_record_pass(rs, files, iteration_role(rs),
                         rs.early == 1 ? MatchMode::early : MatchMode::pedigree);
    files.genotypes.rewind();
    if (rs.step == rs.steps) break;
    prepare_next_step(rs);
    write_step_change(rs, step_role(rs), files.log);
  }
}

// A warm start with the given prior files.
void warm_start(std::string_view list, std::string_view found, std::string_view xseg) {
  RunState rs;
  Files files;
  start(rs, files, ctx().map, ctx().pedigree, ctx().genotypes);
  // Must be set before run_steps, which reads the priors only when it is true.
  rs.haveprior = true;
  open_input(files.listpriors, "hap.listpriors", list);
  open_input(files.foundpriors, "hap.foundpriors", found);
  open_input(files.xseg_in, "hap.Xseg", xseg);
  count_prior_animals(rs, files.foundpriors, files.xseg_in, files.log);
  run_steps(rs, files);
}

// Runs f; the ends a reader may take on bad input are expected. True when f ran to its end.
template <class F>
bool guarded(F&& f) {
  // Only RunError counts as an expected end. Any other exception passes through to the caller, so
  // the fuzzer sees it.
  try {
    f();
  } catch (const RunError&) {
    return false;
  }
  return true;
}

bool options_target(std::string_view bytes) {
  return guarded([&] {
    RunState rs;
    Files files;
    scratch().put("segfill.options", bytes);
    // The reader opens its fixed name in the current folder.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(scratch().dir());
    try {
      read_options(rs, files);
    } catch (...) {
      // The current folder belongs to the whole process and guarded swallows a RunError, so
      // without this step later inputs would start in the scratch folder.
      std::filesystem::current_path(here);
      throw;
    }
    std::filesystem::current_path(here);
  });
}

bool map_target(std::string_view bytes) {
  return guarded([&] {
    RunState rs;
    Files files;
    set_options(rs);
    open_input(files.chromosome, "chromosome.data", bytes);
    read_snp_map_pass1(rs, files.chromosome, files.log);
    size_chromosome_tables(rs);
    read_snp_map_pass2(rs, files.chromosome, files.log);
    size_animal_and_locus_tables(rs);
    // No schedule is started here, so the segment length is set by hand, to 20 loci.
    rs.seg.maxlen = rs.opt.maxlen;
    segment_genome(rs);
    write_segmentation(rs, step_role(rs), files.log);
  });
}

bool pedigree_target(std::string_view bytes) {
  return guarded([&] {
    RunState rs;
    Files files;
    start(rs, files, ctx().map, bytes, ctx().genotypes);
  });
}

// Goes on to run_steps because the genotype records are read again in each step's pass.
bool genotypes_target(std::string_view bytes) {
  return guarded([&] {
    RunState rs;
    Files files;
    start(rs, files, ctx().map, ctx().pedigree, bytes);
    run_steps(rs, files);
  });
}

bool listpriors_target(std::string_view bytes) {
  return guarded([&] { warm_start(bytes, ctx().found, ctx().xseg); });
}
bool foundpriors_target(std::string_view bytes) {
  return guarded([&] { warm_start(ctx().list, bytes, ctx().xseg); });
}
bool xseg_target(std::string_view bytes) {
  return guarded([&] { warm_start(ctx().list, ctx().found, bytes); });
}

}  // namespace

std::string context_dir() { return SEGFILL_FUZZ_CONTEXT; }

const std::vector<Target>& targets() {
  static const std::vector<Target> all = {
      {"options", "segfill.options", options_target},
      {"map", "chromosome.data", map_target},
      {"pedigree", "pedigree.file", pedigree_target},
      {"genotypes", "genotypes.txt", genotypes_target},
      {"listpriors", "hap.listpriors", listpriors_target},
      {"foundpriors", "hap.foundpriors", foundpriors_target},
      {"xseg", "hap.Xseg", xseg_target},
  };
  return all;
}

const Target* find_target(std::string_view name) {
  // The loop goes by reference because the returned address must point into the static table, not
  // at a loop copy.
  for (const Target& t : targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace segfill::fuzz
