#pragma once
// A temporary run directory for end-to-end tests: write input files, run the segfill binary in
// it, read back its outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace segfill::testing {

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class RunDir {
 public:
  RunDir() {
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "x";
    // A parameterised test's name holds a '/': one folder, not a folder left behind around it.
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / ("segfill_run_" + std::to_string(::getpid()) +
                                                     "_" + std::to_string(counter++) + "_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~RunDir() {
    std::error_code ec;  // a destructor that throws would end the test binary
    if (std::getenv("SEGFILL_KEEP_TEST_DIRS") == nullptr) std::filesystem::remove_all(dir_, ec);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  // Copies every file of a folder (an example data set) into the run directory.
  void copy_from(const std::filesystem::path& from) const {
    for (const auto& e : std::filesystem::directory_iterator(from))
      std::filesystem::copy_file(e.path(), dir_ / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // Runs segfill here. env entries are "NAME=value" (set) or "NAME" (unset).
  RunResult run(const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {}) const {
    std::string cmd = "cd '" + dir_.string() + "' && env";
    for (const auto& e : env) cmd += (e.find('=') == std::string::npos ? " -u " : " ") + e;
    cmd += std::string(" '") + SEGFILL_BINARY + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >.stdout 2>.stderr </dev/null";
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = get(".stdout");
    r.err = get(".stderr");
    return r;
  }

 private:
  std::filesystem::path dir_;
};

// Lines of a text, without their newlines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The ten output files a run writes (the run log aside).
inline constexpr const char* kOutputs[] = {
    "hap.Xseg",    "do_not_distrib", "hap.filled",       "hap.list",       "hap.found",
    "cross.overs", "hap.inherit",    "allele.frequency", "haplotypes.txt", "genotypes.filled"};

// The folder of the example data sets in the source tree.
inline std::filesystem::path examples_dir() {
  return std::filesystem::path(SEGFILL_SOURCE_DIR) / "examples";
}

}  // namespace segfill::testing
