#pragma once
// allele.frequency: two header lines, then per locus (I9,7F9.6): the locus, the simple, base and
// current frequencies of the second allele, and the missing fractions input, output, imputed and
// all. A not-a-number is written NaN, right-aligned.
#include <array>
#include <cstdint>
#include <string>

#include "core/text.hpp"

namespace segfill {

void write_allele_frequency_header(OutFile& out);
// columns: simple, base, current, input, output, imputed, all.
void write_allele_frequency_record(OutFile& out, std::string& line, int32_t locus,
                                   const std::array<float, 7>& columns);

}  // namespace segfill
