#pragma once
// pedigree.file: its count, its records, and the log lines of what start-up derived from it.
//
// pedigree.file holds one animal per record, free-form: sex code, animal ID, sire ID, dam ID,
// birth date YYYYMMDD. An animal's number is the position of its record; a parent ID below 1
// means no parent.
#include "data/run_state.hpp"

namespace segfill {
// The missing-code line and the count of pedigree.file (maxped).
void count_pedigree(RunState& rs, LineReader& in, OutFile& log);
// The records into the animal tables and the ID hash table; what is odd but usable in a record
// is noted as a warning, a duplicate ID stops the run.
void read_pedigree(RunState& rs, LineReader& in);
// The latest birth date and the two frequency dates derived from it.
void write_frequency_dates(const RunState& rs, OutFile& log);
// The first lines of the pedigree table, parents as IDs.
void write_pedigree_lines(const RunState& rs, OutFile& log);
}  // namespace segfill
