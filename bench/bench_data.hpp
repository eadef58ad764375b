#pragma once
// The data set of the benchmarks: SEGFILL_BENCH_DATA, else the large simulated set made once
// under the build directory (chosen in main, bench/genotype_pass_bench.cpp).
#include <filesystem>

namespace segfill {
const std::filesystem::path& bench_data_dir();
}  // namespace segfill
