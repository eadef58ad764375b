// Whole runs on a simulated population: the haplotype listings do not depend on the thread
// count, and the haplotype pairs they list reproduce the simulated haplotypes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

// The simulator is built beside segfill (tools/ of the build tree).
std::filesystem::path simulator() {
  return std::filesystem::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate";
}

// 600 animals (150 on the dense chip, 360 on the two sparser ones, 90 without genotypes) on three
// chromosomes of 2000 SNPs; three steps of at most 400, 179 and 80 loci, five iterations each.
void simulate(const RunDir& dir) {
  const std::string cmd = "'" + simulator().string() + "' --preset small --animals 600 --seed 1" +
                          " --out '" + dir.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  dir.put("segfill.options",
          "5 0 400 80 3 2000 1 1 1 1\niters XChrom maxlen minlen steps maxhap ...\n\n0.005\n");
}

std::vector<std::string> lines_of_file(const RunDir& dir, const std::string& name) {
  return lines_of(dir.get(name));
}

// The run log without the lines that name the thread count.
std::string log_without_thread_lines(const std::string& out) {
  std::string kept;
  for (const std::string& l : lines_of(out))
    if (l.find("Maximum number of processors set to") == std::string::npos) kept += l + "\n";
  return kept;
}

class PhasingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(simulator())) GTEST_SKIP() << "no simulator at " << simulator();
  }
};

// Every file of a run directory that the run wrote (the inputs and the captured streams aside).
std::map<std::string, std::string> outputs_of(const RunDir& dir) {
  static const std::vector<std::string> inputs = {"segfill.options", "pedigree.file",
                                                  "genotypes.txt", "chromosome.data"};
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name[0] == '.' ||
        std::find(inputs.begin(), inputs.end(), name) != inputs.end())
      continue;
    files[name] = dir.get(name);
  }
  return files;
}

// Records the final pass cannot match: an ID missing from the pedigree and a second record of an
// animal, both kept in ascending ID order.
void add_odd_records(const RunDir& dir) {
  const std::vector<std::string> lines = lines_of(dir.get("genotypes.txt"));
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) {
    text += lines[k] + "\n";
    if (k == lines.size() / 2) text += lines[k] + "\n";
  }
  const std::string& last = lines.back();
  text += "2147483647" + last.substr(10) + "\n";
  dir.put("genotypes.txt", text);
}

TEST_F(PhasingRun, EveryOutputIsTheSameAtOneTwoSixAndFifteenThreads) {
  struct Case {
    const char* name;
    std::string flags;
    bool odd_records;
  } cases[] = {{"small", "", false}, {"small with an X and odd records", " --x", true}};
  for (const Case& c : cases) {
    std::vector<std::map<std::string, std::string>> files;
    std::vector<std::string> log;
    for (const char* threads : {"1", "2", "6", "15"}) {
      RunDir dir;
      const std::string cmd = "'" + simulator().string() +
                              "' --preset small --animals 600 --seed 1" + c.flags + " --out '" +
                              dir.path().string() + "' >/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      dir.put("segfill.options", std::string(c.flags.empty() ? "5 0" : "5 3") +
                                     " 400 80 3 2000 1 1 1 1\niters XChrom ...\n\n0.005\n");
      if (c.odd_records) add_odd_records(dir);
      // Fifteen threads may be more than the machine's cores: then they wait without spinning.
      std::vector<std::string> env = {"OMP_NUM_THREADS=15"};
      if (std::string(threads) == "15") env.push_back("OMP_WAIT_POLICY=PASSIVE");
      const RunResult r = dir.run({threads}, env);
      ASSERT_EQ(r.status, 0) << c.name << r.out << r.err;
      EXPECT_NE(r.out.find("Maximum number of processors set to   " +
                           std::string(12 - std::string(threads).size(), ' ') + threads),
                std::string::npos);
      files.push_back(outputs_of(dir));
      log.push_back(log_without_thread_lines(r.out));
    }
    ASSERT_GT(files[0].at("hap.list").size(), 100000u) << c.name;
    for (size_t k = 1; k < files.size(); ++k) {
      EXPECT_EQ(log[k], log[0]) << c.name << ": the run log differs at thread count " << k;
      ASSERT_EQ(files[k].size(), files[0].size()) << c.name;
      for (const auto& [name, text] : files[0])
        EXPECT_TRUE(files[k].at(name) == text) << c.name << ": " << name << " differs at " << k;
    }
  }
}

// The record pass reads ahead of the records being phased; a run that stops inside it must stop
// as a pass reading one record at a time would: at an overflowing library, with the lines of the
// genotyped animals without pedigree read before it and none after, and not at a faulty record
// further on; or at that faulty record, once every record before it is phased.
TEST_F(PhasingRun, ARunStoppingInTheRecordPassStopsAtTheSameRecordAtEveryThreadCount) {
  struct Case {
    const char* name;
    int maxhap;
    int status;
  } cases[] = {{"library overflow", 30, 100}, {"faulty last record", 2000, 2}};
  for (const Case& c : cases) {
    std::vector<std::string> logs, errs;
    size_t inserted = 0;
    for (const char* threads : {"1", "2", "4", "6", "15"}) {
      RunDir dir;
      simulate(dir);
      dir.put("segfill.options",
              "5 0 400 80 3 " + std::to_string(c.maxhap) + " 1 1 1 1\niters XChrom ...\n\n0.005\n");
      // After every record one of an ID the pedigree lacks (IDs are sparse, so ID + 1 is free);
      // a letter among the last record's digits.
      const std::string pedigree = dir.get("pedigree.file");
      const std::vector<std::string> lines = lines_of(dir.get("genotypes.txt"));
      std::string text;
      for (size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k];
        if (k + 1 == lines.size()) line[line.size() - 3] = 'x';
        text += line + "\n";
        const std::string id = std::to_string(std::stol(line.substr(0, 10)) + 1);
        ASSERT_EQ(pedigree.find(" " + id + " "), std::string::npos) << id;
        if (k + 1 < lines.size())
          text += std::string(10 - id.size(), ' ') + id + line.substr(10) + "\n";
      }
      inserted = lines.size() - 1;
      dir.put("genotypes.txt", text);
      std::vector<std::string> env = {"OMP_NUM_THREADS=15"};
      if (std::string(threads) == "15") env.push_back("OMP_WAIT_POLICY=PASSIVE");
      const RunResult r = dir.run({threads}, env);
      ASSERT_EQ(r.status, c.status) << c.name << " at " << threads << "\n" << r.out << r.err;
      logs.push_back(log_without_thread_lines(r.out));
      errs.push_back(r.err);
    }
    size_t unknown = 0;
    for (const std::string& l : lines_of(logs[0]))
      unknown += l.find("no pedigree for genotyped animal") != std::string::npos;
    if (c.status == 100) {
      EXPECT_GT(unknown, 0u) << c.name;  // some before the overflowing record, not all
      EXPECT_LT(unknown, inserted) << c.name;
    } else {
      EXPECT_EQ(unknown, inserted) << c.name;
    }
    for (size_t k = 1; k < logs.size(); ++k) {
      EXPECT_EQ(logs[k], logs[0]) << c.name << ": the run log differs at thread count " << k;
      EXPECT_EQ(errs[k], errs[0]) << c.name << ": standard error differs at " << k;
    }
  }
}

// The last step's listings against the simulated haplotypes.
struct LastStep {
  std::map<int, std::pair<int, int>> segments;             // seg -> (first locus, length)
  std::map<std::pair<int, int>, std::string> haps;         // (seg, hap) -> alleles
  std::map<std::pair<int, int>, std::vector<int>> pnthap;  // (ID, side) -> hap per segment
};

LastStep read_last_step(const RunDir& dir, int last) {
  LastStep r;
  const std::vector<std::string> list = lines_of_file(dir, "hap.list");
  for (size_t i = 2; i < list.size(); ++i) {
    const std::string& l = list[i];
    const int h = std::stoi(l.substr(20, 10)), step = std::stoi(l.substr(33, 3));
    if (step != last || h == 0) continue;
    const int seg = std::stoi(l.substr(36, 7)), locus = std::stoi(l.substr(43, 8)),
              len = std::stoi(l.substr(51, 6));
    r.segments[seg] = {locus, len};
    r.haps[{seg, h}] = l.substr(58, static_cast<size_t>(len));
  }
  const std::vector<std::string> found = lines_of_file(dir, "hap.found");
  for (size_t i = 2; i < found.size(); ++i) {
    std::istringstream in(found[i]);
    int id = 0, side = 0, step = 0, nseg = 0;
    in >> id >> side >> step >> nseg;
    if (step != last || id == 0) continue;
    std::vector<int>& v = r.pnthap[{id, side}];
    for (int h; in >> h;) v.push_back(h);
  }
  return r;
}

// Known alleles of a listed haplotype agree with a true one.
bool fits(const std::string& hap, const std::string& truth) {
  for (size_t i = 0; i < hap.size(); ++i)
    if (hap[i] != '1' && hap[i] != truth[i]) return false;
  return true;
}

TEST_F(PhasingRun, HaplotypePairsReproduceTheSimulatedHaplotypes) {
  RunDir dir;
  simulate(dir);
  const RunResult r = dir.run({"6"}, {"OMP_NUM_THREADS=6"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const LastStep last = read_last_step(dir, 3);
  ASSERT_EQ(last.segments.size(), 75u);

  // Truth: per ID the allele from the sire and from the dam (1 and 2 as 0 and 2), and the class.
  std::map<int, std::pair<std::string, std::string>> truth;
  for (const std::string& l : lines_of_file(dir, "truth/haplotypes.txt")) {
    const int id = std::stoi(l.substr(0, 10)), n = std::stoi(l.substr(20, 10));
    std::string sire, dam;
    for (int i = 0; i < n; ++i) {
      sire.push_back(l[static_cast<size_t>(31 + 2 * i)] == '1' ? '0' : '2');
      dam.push_back(l[static_cast<size_t>(32 + 2 * i)] == '1' ? '0' : '2');
    }
    truth[id] = {sire, dam};
  }
  std::map<int, std::string> klass;
  for (const std::string& l : lines_of_file(dir, "truth/animals.txt")) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream in(l);
    std::string f[8];
    for (std::string& x : f) in >> x;
    klass[std::stoi(f[0])] = f[7];
  }

  // Per class: segments of genotyped animals, pairs that fit the truth in either order, pairs
  // equal to it.
  std::map<std::string, std::array<long, 3>> tally;
  for (const auto& [key, side1] : last.pnthap) {
    if (key.second != 1) continue;
    const std::vector<int>& side2 = last.pnthap.at({key.first, 2});
    const auto& [sire, dam] = truth.at(key.first);
    std::array<long, 3>& t = tally[klass.at(key.first)];
    for (const auto& [seg, span] : last.segments) {
      ++t[0];
      const int h1 = side1[static_cast<size_t>(seg - 1)], h2 = side2[static_cast<size_t>(seg - 1)];
      if (h1 < 1 || h2 < 1) continue;
      const std::string& a = last.haps.at({seg, h1});
      const std::string& b = last.haps.at({seg, h2});
      const std::string s = sire.substr(static_cast<size_t>(span.first - 1), a.size());
      const std::string d = dam.substr(static_cast<size_t>(span.first - 1), a.size());
      t[1] += (fits(a, s) && fits(b, d)) || (fits(a, d) && fits(b, s));
      t[2] += (a == s && b == d) || (a == d && b == s);
    }
  }
  for (const auto& [name, t] : tally) {
    std::cout << "[ share    ] " << name << ": " << t[0] << " segments, pair fits the truth "
              << 100.0 * static_cast<double>(t[1]) / static_cast<double>(t[0]) << " %, equals it "
              << 100.0 * static_cast<double>(t[2]) / static_cast<double>(t[0]) << " %\n";
  }
  ASSERT_EQ(tally.count("hd"), 1u);
  // Without the pedigree passes the dense animals' pairs fit about two times in three.
  const auto& hd = tally.at("hd");
  EXPECT_GT(static_cast<double>(hd[1]) / static_cast<double>(hd[0]), 0.6);
  const auto& lower = tally.at("lower");
  EXPECT_GT(static_cast<double>(lower[1]) / static_cast<double>(lower[0]), 0.4);
}

TEST_F(PhasingRun, LibraryOverflowEndsTheRunWithStatus100AndTheLowestSegment) {
  std::vector<std::string> tails;
  for (const char* threads : {"1", "6"}) {
    RunDir dir;
    const std::string cmd = "'" + simulator().string() + "' --preset tiny --seed 1 --out '" +
                            dir.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    dir.put("segfill.options", "5 0 75 10 3 2 1 1 1 1\n\n\n0.005\n");
    const RunResult r = dir.run({threads}, {"OMP_NUM_THREADS=6"});
    EXPECT_EQ(r.status, 100) << r.out << r.err;
    // Standard error repeats the reason on one line.
    EXPECT_EQ(r.err.rfind("segfill: More haplotypes than maxhap = 2 in segment ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" Increase maxhap in segfill.options\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u);
    const std::string& message = out[out.size() - 2];
    EXPECT_EQ(out[out.size() - 3], " ");
    EXPECT_EQ(message.substr(0, 56), " More haplotypes than maxhap =            2  in segment ");
    EXPECT_EQ(message.size(), 68u);
    EXPECT_EQ(out.back(), " Increase maxhap in segfill.options");
    tails.push_back(message);
  }
  EXPECT_EQ(tails[0], tails[1]);
}

}  // namespace
}  // namespace segfill::testing
