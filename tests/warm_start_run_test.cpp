// Whole runs that restart from an earlier run's hap.list, hap.found and hap.Xseg: the records
// read back per step, a single iteration per step, the same outputs at 1 and 6 threads, and the
// missing companions of hap.listpriors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

std::filesystem::path simulator() {
  return std::filesystem::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate";
}

constexpr int kSteps = 3;
constexpr int kIters = 5;

// 600 animals on three chromosomes of 2000 SNPs; three steps of at most 400, 179 and 80 loci.
void simulate(const RunDir& dir) {
  const std::string cmd = "'" + simulator().string() + "' --preset small --animals 600 --seed 2" +
                          " --out '" + dir.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  dir.put("segfill.options",
          "5 0 400 80 3 2000 1 1 1 1\niters XChrom maxlen minlen steps maxhap ...\n\n0.005\n");
}

// Records per step of a hap.list or hap.found: the step field of each line after the two head
// lines, separators (ID or haplotype number 0) left out.
std::map<int, int> records_per_step(const std::string& text, size_t step_col, size_t id_col,
                                    size_t id_width) {
  std::map<int, int> n;
  const std::vector<std::string> lines = lines_of(text);
  for (size_t i = 2; i < lines.size(); ++i) {
    if (std::stol(lines[i].substr(id_col, id_width)) == 0) continue;
    ++n[std::stoi(lines[i].substr(step_col, 3))];
  }
  return n;
}

// A log line of a count and its text (which begins with a blank).
std::string count_line(int32_t n, const std::string& text) { return free_lines({n, text})[0]; }

// Every file of a run directory but the captured streams, and the log without the thread line.
std::map<std::string, std::string> outputs(const RunDir& dir, const RunResult& r) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name[0] != '.') files[name] = dir.get(name);
  }
  std::string log;
  for (const std::string& l : lines_of(r.out))
    if (l.find("Maximum number of processors set to") == std::string::npos) log += l + "\n";
  files["(log)"] = log;
  return files;
}

// Six threads that wait for work without spinning, so that loaded machines keep their pace.
const std::vector<std::string> kEnv = {"OMP_NUM_THREADS=6", "OMP_WAIT_POLICY=passive"};

class WarmStartRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(simulator())) GTEST_SKIP() << "no simulator at " << simulator();
  }
};

TEST_F(WarmStartRun, RestartsFromTheListingsOfAnEarlierRunStepByStep) {
  RunDir first;
  simulate(first);
  const RunResult r1 = first.run({"6"}, kEnv);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  const std::string list = first.get("hap.list"), found = first.get("hap.found");
  const std::map<int, int> listed = records_per_step(list, 33, 20, 10);
  const std::map<int, int> animals = records_per_step(found, 12, 0, 10);
  ASSERT_EQ(listed.size(), static_cast<size_t>(kSteps));
  ASSERT_EQ(animals.size(), static_cast<size_t>(kSteps));

  std::vector<std::map<std::string, std::string>> runs;
  for (const char* threads : {"1", "6"}) {
    RunDir second;
    simulate(second);
    second.put("hap.listpriors", list);
    second.put("hap.foundpriors", found);
    // Until the per-animal outputs write it, hap.Xseg is made here in its layout.
    second.put("hap.Xseg",
               "         150 high-density genotypes in reference\n"
               "          76 segment where X-specific loci begin\n");
    const RunResult r = second.run({threads}, kEnv);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> log = lines_of(r.out);
    auto has = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(has(count_line(animals.at(1) / 2, " animals with data in hap.foundpriors")), 1);
    EXPECT_EQ(has(count_line(150, " high-density animals in prior data")), 1);
    // Step by step, as many records as the earlier run listed.
    std::vector<std::string> want, got;
    for (int step = 1; step <= kSteps; ++step) {
      want.push_back(count_line(listed.at(step), " records read from hap.listpriors (unit 15)"));
      want.push_back(count_line(animals.at(step), " records read from hap.foundpriors (unit 16)"));
    }
    for (const std::string& l : log)
      if (l.find(" records read from hap.") != std::string::npos) got.push_back(l);
    EXPECT_EQ(got, want);
    for (int step = 1; step <= kSteps; ++step) {
      // Only the last iteration runs.
      for (int iter = 1; iter <= kIters; ++iter) {
        std::ostringstream header;
        header << " Step " << std::string(11, ' ') << step << "    Haplotype iteration "
               << std::string(11, ' ') << iter;
        EXPECT_EQ(has(header.str()), iter == kIters ? 1 : 0) << header.str();
      }
    }
    EXPECT_EQ(log.back(), " Program segfill completed normally");
    runs.push_back(outputs(second, r));
  }
  EXPECT_EQ(runs[0].size(), runs[1].size());
  for (const auto& [name, text] : runs[0])
    EXPECT_TRUE(runs[1][name] == text) << name << " differs between 1 and 6 threads";
}

TEST_F(WarmStartRun, MissingCompanionsOfTheListAreReported) {
  RunDir first;
  simulate(first);
  ASSERT_EQ(first.run({}, kEnv).status, 0);

  // Without hap.foundpriors the run goes on with no prior animals: every count read is 0.
  RunDir no_found;
  simulate(no_found);
  no_found.put("hap.listpriors", first.get("hap.list"));
  no_found.put("hap.Xseg", "          12 high-density genotypes in reference\n");
  const RunResult r = no_found.run({}, kEnv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> log = lines_of(r.out);
  auto has = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
  EXPECT_EQ(has(" hap.foundpriors file is missing"), 1);
  EXPECT_EQ(has(count_line(0, " animals with data in hap.foundpriors")), 1);
  EXPECT_EQ(has(count_line(12, " high-density animals in prior data")), 1);
  EXPECT_EQ(has(count_line(0, " records read from hap.foundpriors (unit 16)")), kSteps);

  // Without hap.Xseg its first read meets the end of the file, and the run that stops creates
  // no hap.Xseg.
  RunDir no_xseg;
  simulate(no_xseg);
  no_xseg.put("hap.listpriors", first.get("hap.list"));
  no_xseg.put("hap.foundpriors", first.get("hap.found"));
  const RunResult x = no_xseg.run({}, kEnv);
  EXPECT_EQ(x.status, 2);
  EXPECT_NE(x.out.find(" hap.Xseg file is missing\n"), std::string::npos);
  EXPECT_NE(x.err.find("end of file hap.Xseg"), std::string::npos) << x.err;
  EXPECT_EQ(x.out.find("Program segfill completed normally"), std::string::npos);
  EXPECT_FALSE(no_xseg.exists("hap.Xseg"));
  EXPECT_FALSE(no_xseg.exists(".segfill-partial.hap.Xseg"));
}

}  // namespace
}  // namespace segfill::testing
