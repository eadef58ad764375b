// Whole runs with the pedigree passes on a simulated population with an X chromosome: cross.overs
// and every other output do not depend on the thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

std::filesystem::path simulator() {
  return std::filesystem::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate";
}

// 600 animals on two autosomes and an X of 2000 SNPs each; three steps of at most 400, 179 and
// 80 loci, five iterations each, so iterations 2 to 5 run the pedigree passes.
void simulate(const RunDir& dir) {
  const std::string cmd = "'" + simulator().string() +
                          "' --preset small --animals 600 --x --seed 2 --out '" +
                          dir.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  dir.put("segfill.options",
          "5 3 400 80 3 2000 1 1 1 1\niters XChrom maxlen minlen steps maxhap ...\n\n0.005\n");
}

std::string log_without_thread_lines(const std::string& out) {
  std::string kept;
  for (const std::string& l : lines_of(out))
    if (l.find("Maximum number of processors set to") == std::string::npos) kept += l + "\n";
  return kept;
}

TEST(PedigreeRun, OutputsAreTheSameForOneTwoAndSixThreads) {
  if (!std::filesystem::exists(simulator())) GTEST_SKIP() << "no simulator at " << simulator();
  const char* const files[] = {"cross.overs", "hap.list", "hap.found", "hap.inherit",
                               "allele.frequency"};
  std::vector<std::vector<std::string>> got;
  std::vector<std::string> logs;
  for (const char* threads : {"1", "2", "6"}) {
    RunDir dir;
    simulate(dir);
    const RunResult r = dir.run({threads}, {"OMP_NUM_THREADS=6"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> outputs;
    for (const char* f : files) outputs.push_back(dir.exists(f) ? dir.get(f) : "");
    got.push_back(outputs);
    logs.push_back(log_without_thread_lines(r.out));
  }
  // The header and a good number of crossovers, each record 60 characters wide.
  const std::vector<std::string> cross = lines_of(got[0][0]);
  ASSERT_GT(cross.size(), 100u);
  EXPECT_EQ(cross[0], " animkey pntkey segment endloc beginloc new_hap pnthap1 pnthap2");
  for (size_t i = 1; i < cross.size(); ++i) ASSERT_EQ(cross[i].size(), 60u) << cross[i];
  EXPECT_NE(logs[0].find(" maximum progeny for parent id = "), std::string::npos);
  for (size_t k = 1; k < got.size(); ++k) {
    for (size_t f = 0; f < got[0].size(); ++f)
      EXPECT_TRUE(got[k][f] == got[0][f]) << files[f] << " differs with thread count " << k;
    EXPECT_EQ(logs[k], logs[0]);
  }
}

}  // namespace
}  // namespace segfill::testing
