#pragma once
// The records of genotypes.filled and haplotypes.txt: (3I10,1X,nI1), three integer fields, a
// blank, then one digit per value. Each line is built in one buffer and written whole.
//
// A record of more digits than the layout holds goes on by the fixed-column rule for values that
// outlast the codes: the line ends and the layout starts again from its beginning, so the next
// three values fill the three I10 fields of a new line, then a blank and up to n more digits.
#include <cstdint>
#include <string>

#include "core/text.hpp"

namespace segfill {

// codes[0..count) hold values 0..9; line is the caller's buffer, kept from record to record.
void write_digit_record(OutFile& out, std::string& line, int32_t f1, int32_t f2, int32_t f3,
                        const int8_t* codes, long count, long per_line);

}  // namespace segfill
