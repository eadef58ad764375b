// The last step's per-animal outputs: accuracy, genotype creation, the read-back of
// genotypes.txt, genotypes.filled, haplotypes.txt, hap.filled, hap.inherit. MB/s is what the
// phase writes per second (genotypes.filled and haplotypes.txt make nearly all of it).
//
// Data: the data set's map, pedigree and genotypes.txt; the last step's library and haplotype
// pairs are drawn at random (segments of 80 loci, 64 haplotypes each). The files go to a folder
// under the system's temporary directory, rewritten on every pass.
//
//   build/bench/segfill_bench --benchmark_filter=AnimalOutputs
#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/animal_outputs.hpp"
#include "app/driver.hpp"
#include "app/genotype_pass.hpp"
#include "app/options.hpp"
#include "bench/bench_data.hpp"
#include "data/pedigree.hpp"
#include "data/segmentation.hpp"
#include "data/snp_map.hpp"
#include "io/genotype_reader.hpp"

namespace segfill {
namespace {

constexpr int32_t kLastMaxlen = 80;
constexpr int32_t kHaplotypes = 64;

struct LastStepFixture {
  RunState rs;
  Files files;
  std::filesystem::path out = std::filesystem::temp_directory_path() / "segfill_output_bench";

  LastStepFixture() {
    const std::filesystem::path& data = bench_data_dir();
    Files& f = files;
    std::filesystem::create_directories(out);
    f.log.open((out / "log").string());
    f.chromosome.open((data / "chromosome.data").string());
    f.pedigree.open((data / "pedigree.file").string());
    f.genotypes.open((data / "genotypes.txt").string());
    rs.opt = {.iters = 5,
              .maxlen = kLastMaxlen,
              .minlen = kLastMaxlen,
              .steps = 1,
              .maxhap = kHaplotypes,
              .hapout = 1,
              .genout = 1,
              .damout = 1,
              .listout = 0};
    rs.nthreads = omp_get_max_threads();  // the team OMP_NUM_THREADS gives
    read_map_and_pedigree(rs, files);
    set_constants_and_legend(rs, files.hap_inherit);
    rs.steps = rs.step = 1;
    rs.seg.maxlen = kLastMaxlen;
    segment_genome(rs);
    size_step_tables(rs);
    clear_step_tables(rs);
    draw_last_step();
  }

  // A library of mostly known alleles, a pair for every animal, the genotyped animals' records.
  void draw_last_step() {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> percent(0, 99);
    StepTables& st = rs.st;
    for (long s = 1; s <= rs.seg.nseg; ++s)
      for (int32_t h = 1; h <= kHaplotypes; ++h)
        for (long i = 1; i <= rs.seg.seglen(s); ++i) {
          const int r = percent(rng);
          set_hap_allele(st, i, h, s, static_cast<int8_t>(r < 2 ? 1 : (r < 50 ? 0 : 2)));
        }
    std::uniform_int_distribution<int32_t> hap(1, kHaplotypes);
    for (int32_t a = 1; a <= rs.an.nped; ++a)
      for (long s = 1; s <= rs.seg.nseg; ++s)
        for (int32_t p = 1; p <= 2; ++p) st.pnthap(p, a, s) = hap(rng);
    LineReader& in = files.genotypes;
    std::string_view line;
    while (in.next(line)) {
      const GenotypeRecord rec = parse_genotype_fields(in, line);
      const int32_t a = find_animal(rs, rec.id);
      if (a == 0) continue;
      // As the genotype pass registers and classifies a record in the step's first iteration.
      register_record(rs, in, rec, a);
      classify_record(rs, a);
    }
    for (int32_t a = 1; a <= rs.an.nped; ++a) rs.an.ngprog(a) = 20;
    std::uniform_real_distribution<float> freq(0.0f, 1.0f);
    for (int32_t j = 1; j <= rs.map.nloci; ++j) rs.loc.afreq(j) = freq(rng);
    rs.nref = rs.nread;
  }

  void open_outputs() {
    Files& f = files;
    const auto at = [&](const char* name) { return (out / name).string(); };
    f.xseg.open(at("hap.Xseg"));
    f.do_not_distrib.open(at("do_not_distrib"));
    f.hap_filled.open(at("hap.filled"));
    f.hap_inherit.open(at("hap.inherit"));
    f.haplotypes.open(at("haplotypes.txt"));
    f.genotypes_filled.open(at("genotypes.filled"));
  }
  uintmax_t close_outputs() {
    Files& f = files;
    for (OutFile* o : {&f.xseg, &f.do_not_distrib, &f.hap_filled, &f.hap_inherit, &f.haplotypes,
                       &f.genotypes_filled})
      o->close();
    uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) bytes += e.file_size();
    return bytes;
  }
};

void BM_AnimalOutputs(benchmark::State& state) {
  LastStepFixture f;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    f.open_outputs();
    f.files.genotypes.rewind();
    write_animal_outputs(f.rs, f.files, step_role(f.rs));
    bytes += f.close_outputs();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["distributed"] = f.rs.nrec;
  std::filesystem::remove_all(f.out);
}
BENCHMARK(BM_AnimalOutputs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace segfill
