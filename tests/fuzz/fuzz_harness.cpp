// libFuzzer entry for one reader; the build names the target (SEGFILL_FUZZ_TARGET).
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/reader_targets.hpp"

namespace {
const segfill::fuzz::Target* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One thread: a finding then reproduces from its input alone.
  omp_set_num_threads(1);
  target = segfill::fuzz::find_target(SEGFILL_FUZZ_TARGET);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target %s\n", SEGFILL_FUZZ_TARGET);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  target->run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
