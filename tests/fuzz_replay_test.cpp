// Every input kept under tests/fuzz/regressions and tests/fuzz/seeds (one folder per fuzz target),
// and each target's valid context file, through the readers: each must end normally or with a
// refusal or a text-layer error, never with a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/reader_targets.hpp"

namespace segfill::fuzz {
namespace {

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path kept_dir(const char* kind) {
  return std::filesystem::path(SEGFILL_SOURCE_DIR) / "tests" / "fuzz" / kind;
}

TEST(FuzzReplay, EveryTargetGetsThroughItsValidContextFile) {
  ASSERT_EQ(targets().size(), 7u);
  for (const Target& t : targets())
    EXPECT_TRUE(t.run(bytes_of(std::filesystem::path(context_dir()) / t.context_file))) << t.name;
}

TEST(FuzzReplay, KeptInputsRunThroughTheReaders) {
  for (const char* kind : {"regressions", "seeds"}) {
    // Every folder names a target.
    if (std::filesystem::exists(kept_dir(kind))) {
      for (const auto& e : std::filesystem::directory_iterator(kept_dir(kind))) {
        if (e.is_directory()) {
          EXPECT_NE(find_target(e.path().filename().string()), nullptr) << e.path();
        }
      }
    }
    for (const Target& t : targets()) {
      std::vector<std::filesystem::path> inputs;
      const std::filesystem::path kept = kept_dir(kind) / t.name;
      if (std::filesystem::exists(kept))
        for (const auto& e : std::filesystem::directory_iterator(kept))
          if (e.is_regular_file()) inputs.push_back(e.path());
      std::sort(inputs.begin(), inputs.end());
      for (const auto& p : inputs) {
        SCOPED_TRACE(std::string(t.name) + ": " + p.string());
        const bool ran = t.run(bytes_of(p));
        // A seed named runs-... is harmless or only suspicious input: the readers take it.
        if (p.filename().string().starts_with("runs-")) {
          EXPECT_TRUE(ran);
        }
      }
    }
  }
}

}  // namespace
}  // namespace segfill::fuzz
