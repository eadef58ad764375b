// Golden end-to-end cases: each case's inputs are run and every output file, and the run log,
// must equal the expected files byte for byte. After an intended change of the outputs, rewrite
// the expected files with SEGFILL_REGENERATE_GOLDEN=1 and review the difference before committing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* name;  // the folder of tests/golden holding the expected files
  fs::path input;
};
// What gtest prints for the parameter (listings, failures): the name, not the object's bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

fs::path golden_dir() { return fs::path(SEGFILL_SOURCE_DIR) / "tests" / "golden"; }

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputsMatchTheExpectedFiles) {
  const GoldenCase& c = GetParam();
  RunDir dir;
  dir.copy_from(c.input);
  // A fixed thread count, so the thread lines of the log do not depend on the machine.
  const RunResult r = dir.run({"2"}, {"OMP_NUM_THREADS=4"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const fs::path expected = golden_dir() / c.name / "expected";
  const bool regenerate = std::getenv("SEGFILL_REGENERATE_GOLDEN") != nullptr;
  if (regenerate) fs::create_directories(expected);
  auto check = [&](const std::string& name, const std::string& got) {
    const fs::path want_path = expected / name;
    if (regenerate) {
      std::ofstream(want_path, std::ios::binary) << got;
      return;
    }
    ASSERT_TRUE(fs::exists(want_path)) << want_path << " is missing; regenerate the golden files";
    std::ifstream in(want_path, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == want) << c.name << ": " << name << " differs from " << want_path;
  };
  check("stdout", r.out);
  for (const char* name : kOutputs) check(name, dir.exists(name) ? dir.get(name) : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Golden,
    ::testing::Values(GoldenCase{"tiny", examples_dir() / "tiny"},
                      GoldenCase{"sim-tiny", golden_dir() / "sim-tiny" / "input"},
                      GoldenCase{"sim-tiny-x", golden_dir() / "sim-tiny-x" / "input"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      // gtest names hold letters, digits and underscores only.
      std::string n = info.param.name;
      for (char& ch : n)
        if (std::isalnum(static_cast<unsigned char>(ch)) == 0) ch = '_';
      return n;
    });

}  // namespace
}  // namespace segfill::testing
