#pragma once
// Accuracy scorer: compares segfill's genotypes.filled (and haplotypes.txt) with the truth that
// simulate wrote, per class of animal.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim_lib.hpp"

namespace segfill_tools {

struct ScoreArgs {
  std::filesystem::path data;  // the data set: chromosome.data, genotypes.txt, truth/
  std::filesystem::path filled;
  std::optional<std::filesystem::path> haps;
  bool help = false;
  std::string error;
};
ScoreArgs parse_score_args(const std::vector<std::string>& args);
std::string score_usage();

struct ClassScore {
  std::int64_t animals = 0;     // in the truth
  std::int64_t written = 0;     // records in genotypes.filled
  std::int64_t loci = 0;        // loci of the written records
  std::int64_t called = 0;      // of them, with a 0/1/2 code
  std::int64_t correct = 0;     // called and equal to the truth
  std::int64_t unobserved = 0;  // loci that genotypes.txt did not observe for the animal
  std::int64_t unobserved_called = 0;
  std::int64_t unobserved_correct = 0;
  std::int64_t phased_loci = 0;  // loci of the haplotypes.txt records
  std::int64_t phase_agree = 0;  // both alleles in the truth's paternal, maternal order
  void add(const ClassScore& o);
};

struct ScoreReport {
  int loci = 0;
  bool phased = false;
  std::array<ClassScore, 3> classes;  // indexed by AnimalClass
  ClassScore total() const;
};

// Throws std::runtime_error naming the file and line at fault.
ScoreReport score_run(const std::filesystem::path& data, const std::filesystem::path& filled,
                      const std::optional<std::filesystem::path>& haps);
std::string format_report(const ScoreReport& r);

}  // namespace segfill_tools
