#pragma once
// pedigree.file and the ID hash table.
#include "data/run_state.hpp"

namespace segfill {
// The ID hash table: hashmode -1 clears, 1 inserts or finds, any other value finds only.
int32_t NHASH(int32_t hashid, int32_t hashmode, Table1<int32_t>& idhash, int32_t hashsize,
              int32_t& hashcount);
// Animal number of an ID (0 when the ID is 0 or not in the pedigree); sets hashslot.
int32_t find_animal(RunState& rs, int32_t id);

// The missing-code line and the counts of pedigree.file and genotypes.txt.
void count_pedigree_and_genotypes(RunState& rs);
void read_pedigree(RunState& rs);
void derive_frequency_dates(RunState& rs);
// Parent IDs become animal numbers; progeny counts; the first lines of the pedigree table.
void convert_parents(RunState& rs);
}  // namespace segfill
