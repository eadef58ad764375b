// Finds or makes the benchmarks' data set, once per process.
#include "bench/bench_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace segfill {

namespace {

namespace fs = std::filesystem;

fs::path find_or_make() {
  if (const char* env = std::getenv("SEGFILL_BENCH_DATA")) return env;
  const fs::path dir = SEGFILL_BENCH_DEFAULT_DIR;
  // Earlier builds simulated the truth here too; no benchmark reads it.
  std::error_code ec;
  fs::remove_all(dir / "truth", ec);
  if (fs::exists(dir / "genotypes.txt")) return dir;
#ifdef SEGFILL_SIMULATE
  // Made beside and renamed into place, so that a run stopped while simulating leaves no part
  // of a data set that a later run would take for whole.
  const fs::path part = dir.string() + ".part";
  fs::remove_all(part, ec);
  const std::string cmd = std::string("'") + SEGFILL_SIMULATE +
                          "' --preset large --seed 1 --no-truth --out '" + part.string() +
                          "' >/dev/null";
  std::fprintf(stderr, "simulating the large data set into %s (once, a few seconds)\n",
               dir.c_str());
  if (std::system(cmd.c_str()) == 0 && fs::exists(part / "genotypes.txt")) {
    fs::remove_all(dir, ec);
    fs::rename(part, dir, ec);
    if (!ec) return dir;
  }
  throw std::runtime_error("could not simulate the data set into " + dir.string() +
                           " (see above); SEGFILL_BENCH_DATA can name another directory with "
                           "chromosome.data, pedigree.file and genotypes.txt");
#else
  throw std::runtime_error(
      "no data set: set SEGFILL_BENCH_DATA to a directory with chromosome.data, pedigree.file "
      "and genotypes.txt (or build the tools, whose simulator makes one)");
#endif
}

}  // namespace

const fs::path& bench_data_dir() {
  static const fs::path dir = find_or_make();
  return dir;
}

}  // namespace segfill
