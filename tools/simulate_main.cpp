// simulate: writes a data set with known truth for segfill.

#include <chrono>
#include <cstdio>
#include <exception>

#include "sim_lib.hpp"

// Turns the command line into one simulated data set on disk and a two-line summary on stdout.
// Help is checked before the parse error, so a help request exits 0. A bad command line exits 2
// with the usage text, and an exception while simulating or writing exits 1.
int main(int argc, char** argv) {
  using namespace segfill_tools;
  const SimArgs args = parse_sim_args(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) {
    std::fputs(sim_usage().c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "simulate: %s\n%s", args.error.c_str(), sim_usage().c_str());
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    const Population pop = simulate(args.params);
    write_data_set(pop, args.out, args.truth);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The values of class_of serve as indexes here, so they must stay within 0 to 2 and in the
    // order printed below: high-density, lower-density, not genotyped.
    int per_class[3] = {0, 0, 0};
    for (const Animal& a : pop.animals) ++per_class[static_cast<int>(class_of(a))];
    std::printf(
        "simulate: %zu animals (%d high-density, %d lower-density, %d not genotyped), "
        "%d SNPs on %d chromosome%s%s\n",
        pop.animals.size(), per_class[0], per_class[1], per_class[2], pop.map.loci(),
        args.params.chromosomes, args.params.chromosomes == 1 ? "" : "s",
        pop.map.x_chrom != 0 ? " (the last is the X)" : "");
    std::printf("simulate: wrote %s in %.1f s\n", args.out.string().c_str(), seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simulate: %s\n", e.what());
    return 1;
  }
  return 0;
}
