#pragma once
// Fuzz targets: each feeds a byte string to one of the program's readers, as the file that reader
// reads, through a small run state whose other inputs are the valid files of tests/fuzz/context
// (a small simulated data set and an earlier run's listings of it). A refusal or a text-layer
// error is an expected end; anything else (a crash, a sanitizer report, an escaped exception) is a
// finding. The libFuzzer harnesses and the replay of kept inputs both call these.
#include <string>
#include <string_view>
#include <vector>

namespace segfill::fuzz {

struct Target {
  const char* name;          // also the folder of its kept inputs under tests/fuzz/regressions
  const char* context_file;  // the file of tests/fuzz/context that the bytes stand in for
  // Feeds the bytes to the reader; true when the run state got through without a stop.
  bool (*run)(std::string_view bytes);
};

// segfill.options, chromosome.data, pedigree.file, genotypes.txt, hap.listpriors,
// hap.foundpriors, hap.Xseg.
const std::vector<Target>& targets();
const Target* find_target(std::string_view name);

// The folder of the context files (set at build time).
std::string context_dir();

}  // namespace segfill::fuzz
