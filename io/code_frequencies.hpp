#pragma once
// The lines of genotype code frequencies: of the input at a step's first iteration, and of
// genotypes.filled at the end of the run.
#include <array>
#include <cstdint>

#include "core/text.hpp"

namespace segfill {
// One line per code counted at least once: its count and its share of records x nloci genotypes,
// in per cent.
void write_code_frequency_lines(OutFile& log, const std::array<int64_t, 10>& codefreq,
                                int32_t records, int32_t nloci);
}  // namespace segfill
