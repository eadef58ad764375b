#pragma once
// The fixed-column record that genotypes.txt, genotypes.filled and haplotypes.txt share: three
// right-aligned integers of 10 columns each, one blank column, then one digit per value.

#include <cstdint>
#include <string>
#include <string_view>

namespace segfill_tools {

inline constexpr std::size_t kRecordHead = 31;  // columns before the first digit

// The 31 columns before the digits; a value too wide for its 10 columns is written as asterisks.
std::string record_head(std::int64_t first, std::int64_t second, std::int64_t third);

struct Record {
  std::int32_t first = 0;  // the animal ID
  std::int32_t second = 0;
  std::int32_t third = 0;  // the digit count
  std::string_view digits;
};

// Parses one line; only trailing blanks, tabs and a carriage return are tolerated. The digits
// must be exactly digits_per_value * `third` characters 0..9 (haplotypes.txt holds two per
// locus). Returns an empty string, or what is wrong.
std::string parse_record(std::string_view line, Record& out, int digits_per_value = 1);

}  // namespace segfill_tools
