#pragma once
// The records of hap.inherit (its legend is written at start-up): per distributed animal,
// chromosome and side, (I10,I4,I2,2X,9999A2): ID, chromosome, side, then the inheritance code of
// every segment of the chromosome, two characters each.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

inline constexpr long kInheritCodesPerLine = 9999;

// The records of animal a for chromosomes minchrome..maxchrome, sides 1 and 2. A chromosome of
// more than codes_per_line segments goes on in further lines of codes alone. Into out: hap.inherit
// or a thread's capture of it.
void write_hap_inherit_records(const RunState& rs, OutFile& out, int32_t a, std::string& line,
                               long codes_per_line = kInheritCodesPerLine);

}  // namespace segfill
