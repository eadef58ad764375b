#pragma once
// In-process runs of the input phases: a RunState and the run's files, the inputs written to a
// temporary directory and the log going to a file there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/run_error.hpp"
#include "data/pedigree.hpp"
#include "data/run_state.hpp"
#include "data/segmentation.hpp"
#include "data/snp_map.hpp"
#include "io/chromosome_data.hpp"
#include "io/files.hpp"
#include "io/genotype_reader.hpp"
#include "io/pedigree_file.hpp"
#include "io/segmentation_log.hpp"
#include "tests/hand_built_segments.hpp"
#include "tests/run_dir.hpp"

namespace segfill::testing {

// Four SNPs on two chromosomes and two chips: chip 1 carries loci 1, 2, 4 and chip 2 loci 2, 3, 4.
inline constexpr const char* kFourSnps =
    "name chrom number unused location chips\n"
    "a 1 1 0 1000 2 1 0\n"
    "b 1 2 0 5000 2 2 1\n"
    "c 2 1 0 300 2 0 2\n"
    "d 2 2 0 900 2 3 3\n";

// The stop that f() ends with, or none.
template <class F>
std::optional<RunError> stop_of(F&& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e;
  }
  return std::nullopt;
}

struct InputRun {
  RunDir dir;
  RunState rs;
  Files files;

  InputRun() {
    files.log.open(dir.file("run.log"));
    use_runtime_team(rs);
  }

  void open_input(LineReader& in, const std::string& name, const std::string& text) {
    dir.put(name, text);
    in.open(dir.file(name));
  }
  void map_file(const std::string& text) { open_input(files.chromosome, "chromosome.data", text); }
  void pedigree_files(const std::string& pedigree, const std::string& genotypes) {
    open_input(files.pedigree, "pedigree.file", pedigree);
    open_input(files.genotypes, "genotypes.txt", genotypes);
  }

  void read_map() {
    read_snp_map_pass1(rs, files.chromosome, files.log);
    size_chromosome_tables(rs);
    read_snp_map_pass2(rs, files.chromosome, files.log);
  }
  // The counts of pedigree.file and genotypes.txt, as the driver takes them.
  void count_inputs() {
    count_pedigree(rs, files.pedigree, files.log);
    count_genotype_records(rs, files.genotypes, files.log);
    size_id_hash_table(rs);
  }
  void read_animals() {
    count_inputs();
    size_animal_and_locus_tables(rs);
    read_pedigree(rs, files.pedigree);
    derive_frequency_dates(rs);
    write_frequency_dates(rs, files.log);
    convert_parents(rs);
    write_pedigree_lines(rs, files.log);
  }
  // Start-up as the driver runs it, with these three inputs.
  void start(const std::string& map, const std::string& pedigree, const std::string& genotypes) {
    map_file(map);
    pedigree_files(pedigree, genotypes);
    read_map();
    read_animals();
  }
  // A step's segmentation and tables, as the driver sets them up.
  void begin_step(int32_t step, int32_t maxlen) {
    rs.step = step;
    rs.seg.maxlen = maxlen;
    segment_genome(rs);
    write_segmentation(rs, step_role(rs), files.log);
    size_step_tables(rs);
    clear_step_tables(rs);
  }

  // The stop that f() ends with, or none; its lines go to the log as the driver writes them.
  template <class F>
  std::optional<RunError> stop_of(F&& f) {
    std::optional<RunError> e = segfill::testing::stop_of(f);
    if (e) write_stop_lines(files.log, *e);
    return e;
  }

  std::vector<std::string> log() {
    files.log.flush();
    // Until it is closed, a file of the run is written under its temporary name.
    return lines_of(dir.get(partial_name("run.log")));
  }
  // The log lines written from now on.
  size_t mark() { return log().size(); }
  std::vector<std::string> log_since(size_t mark) {
    std::vector<std::string> all = log();
    return {all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()};
  }
};

// A genotypes.txt line: the three 10-column fields, one blank, the digits.
inline std::string genotype_line(int32_t id, int32_t chip, int32_t len, const std::string& digits) {
  char head[40];
  std::snprintf(head, sizeof head, "%10d%10d%10d ", id, chip, len);
  return head + digits + "\n";
}

}  // namespace segfill::testing
