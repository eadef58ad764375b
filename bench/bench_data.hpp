#pragma once
// The data set of the benchmarks: the directory in SEGFILL_BENCH_DATA, else the large simulated
// set under the build directory, made by the first benchmark that reads it (listing the
// benchmarks writes nothing) and holding segfill's input files only, not the simulator's truth.
#include <filesystem>

namespace segfill {
// Throws std::runtime_error when there is no data set and none can be made.
const std::filesystem::path& bench_data_dir();
}  // namespace segfill
