// A whole run with the pedigree passes on a simulated population with an X chromosome: the
// cross.overs records of the last iteration name an animal and one of its parents and a switch
// inside a segment. (Thread invariance of every output is tested in phasing_run_test.cpp.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

std::filesystem::path simulator() {
  return std::filesystem::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate";
}

TEST(PedigreeRun, CrossoverRecordsNameAParentAndASwitchInsideTheSegment) {
  if (!std::filesystem::exists(simulator())) GTEST_SKIP() << "no simulator at " << simulator();
  RunDir dir;
  // 600 animals on two autosomes and an X of 2000 SNPs each; the last of three steps cuts them
  // into 75 segments of at most 80 loci.
  const std::string cmd = "'" + simulator().string() +
                          "' --preset small --animals 600 --x --seed 2 --out '" +
                          dir.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  dir.put("segfill.options",
          "5 3 400 80 3 2000 1 1 1 1\niters XChrom maxlen minlen steps maxhap ...\n\n0.005\n");
  const RunResult r = dir.run({"6"}, {"OMP_NUM_THREADS=6"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  std::map<std::string, std::pair<std::string, std::string>> parents;
  for (const std::string& l : lines_of(dir.get("pedigree.file"))) {
    std::istringstream in(l);
    std::string sex, id, sire, dam;
    in >> sex >> id >> sire >> dam;
    parents[id] = {sire, dam};
  }
  const std::vector<std::string> cross = lines_of(dir.get("cross.overs"));
  ASSERT_GT(cross.size(), 100u);
  EXPECT_EQ(cross[0], " animkey pntkey segment endloc beginloc new_hap pnthap1 pnthap2");
  size_t checked = 0, on_x = 0;
  size_t wide = 0;
  for (size_t i = 1; i < cross.size(); ++i) {
    const std::string& l = cross[i];
    // A record keeps its 60 columns unless an ID does not fit its nine, or fills them behind
    // the animal's ID: then that ID stands apart behind one blank.
    wide += l.size() > 60u;
    std::istringstream in(l);
    std::string animal, parent;
    int seg = 0, endloc = 0, beginloc = 0, hap = 0, hap1 = 0, hap2 = 0;
    ASSERT_TRUE(in >> animal >> parent >> seg >> endloc >> beginloc >> hap >> hap1 >> hap2) << l;
    std::string rest;
    EXPECT_FALSE(in >> rest) << l;
    EXPECT_TRUE(seg >= 1 && seg <= 75) << l;
    EXPECT_TRUE(endloc >= 0 && endloc < beginloc && beginloc <= 80) << l;
    EXPECT_TRUE(hap >= 1 && hap1 >= 1 && hap2 >= 1 && hap1 != hap2) << l;
    on_x += seg > 50;
    ASSERT_EQ(parents.count(animal), 1u) << l;
    EXPECT_TRUE(parent == parents[animal].first || parent == parents[animal].second) << l;
    ++checked;
  }
  EXPECT_EQ(checked, cross.size() - 1);
  // The simulated IDs have nine and ten digits: some records are wider, none lost.
  EXPECT_GT(wide, 0u);
  EXPECT_GT(on_x, 0u);
}

}  // namespace
}  // namespace segfill::testing
