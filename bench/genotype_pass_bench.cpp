// Read and scatter of genotypes.txt: the I/O of every iteration of every step, without phasing.
//
// Data: chromosome.data and genotypes.txt of the data set (bench/bench_data.hpp).
//
//   build/bench/segfill_bench --benchmark_filter=Genotype
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.hpp"
#include "core/run_error.hpp"
#include "data/run_state.hpp"
#include "data/snp_map.hpp"
#include "io/chromosome_data.hpp"
#include "io/files.hpp"
#include "io/genotype_reader.hpp"

namespace segfill {
namespace {

// A run state holding the SNP map of the data set, its genotype file open.
struct MapFixture {
  RunState rs;
  Files files;
  uintmax_t file_bytes = 0;
  MapFixture() {
    const std::filesystem::path& data = bench_data_dir();
    // Discarded at the end: never closed, the log's temporary is removed.
    files.log.open((std::filesystem::temp_directory_path() / "segfill_pass_bench.log").string());
    files.chromosome.open((data / "chromosome.data").string());
    files.genotypes.open((data / "genotypes.txt").string());
    read_snp_map_pass1(rs, files.chromosome, files.log);
    size_chromosome_tables(rs);
    read_snp_map_pass2(rs, files.chromosome, files.log);
    rs.loc.outgeno.size({1, rs.map.nloci});
    rs.loc.recgeno.size({1, rs.map.nloci});
    file_bytes = std::filesystem::file_size(data / "genotypes.txt");
  }
};

void report(benchmark::State& state, uintmax_t bytes_per_pass, long observed) {
  benchmark::DoNotOptimize(observed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes_per_pass));
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * bytes_per_pass) / 1e6, benchmark::Counter::kIsRate);
}

// The whole file from disk (page cache) on every pass: buffered reads, field parsing, checks and
// the scatter through the chip map.
void BM_GenotypeReadAndPlace(benchmark::State& state) {
  MapFixture f;
  LineReader& in = f.files.genotypes;
  long observed = 0;
  for (auto _ : state) {
    in.rewind();
    std::string_view line;
    while (in.next(line)) observed += place_record(f.rs, in, parse_genotype_fields(in, line));
  }
  report(state, f.file_bytes, observed);
}

// The same records held in memory: parsing, checks and scatter alone.
void BM_GenotypePlaceOnly(benchmark::State& state) {
  MapFixture f;
  LineReader& in = f.files.genotypes;
  std::vector<std::string> lines;
  std::string_view line;
  while (in.next(line)) lines.emplace_back(line);
  uintmax_t bytes = 0;
  for (const auto& l : lines) bytes += l.size() + 1;
  long observed = 0;
  for (auto _ : state)
    for (const auto& l : lines) observed += place_record(f.rs, in, parse_genotype_fields(in, l));
  report(state, bytes, observed);
}

}  // namespace
}  // namespace segfill

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("GenotypeReadAndPlace", segfill::BM_GenotypeReadAndPlace)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GenotypePlaceOnly", segfill::BM_GenotypePlaceOnly)
      ->Unit(benchmark::kMillisecond);
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const segfill::RunError& e) {
    std::fprintf(stderr, "stopped with status %d %s\n", e.status, e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
