#pragma once
// pedigree.file and the ID hash table.
//
// pedigree.file holds one animal per record, free-form: sex code, animal ID, sire ID, dam ID,
// birth date YYYYMMDD. An animal's number is the position of its record; a parent ID below 1
// means no parent.
#include "data/run_state.hpp"

namespace segfill {

// Slots of the ID hash table for maxped pedigree records. Probes are 17 slots apart, so a slot
// count divisible by 17 would leave slots that a probe sequence never reaches.
int32_t hash_table_size(int32_t maxped);

// The ID hash table: hashmode -1 clears, 1 inserts or finds, any other value finds only. Returns
// the slot of hashid (0 when a find meets a free slot first, or hashid is 0). A search that
// probes every slot without result, or an insert beyond 90 % of the slots, stops the run
// (statuses 41 and 261).
int32_t NHASH(int32_t hashid, int32_t hashmode, Table1<int32_t>& idhash, int32_t hashsize,
              int32_t& hashcount);
// Animal number of an ID: 0 when the ID is 0 or not in the pedigree.
int32_t find_animal(RunState& rs, int32_t id);

// The missing-code line and the count of pedigree.file (maxped).
void count_pedigree(RunState& rs);
// hashsize from maxped.
void size_id_hash_table(RunState& rs);
void read_pedigree(RunState& rs);
void derive_frequency_dates(RunState& rs);
// Parent IDs become animal numbers; progeny counts; the first lines of the pedigree table.
// Unknown parent IDs are noted as warnings.
void convert_parents(RunState& rs);
// Refuses an animal that is its own ancestor; notes parents of the other sex and parents born on
// or after their progeny as warnings.
void check_pedigree(RunState& rs);
}  // namespace segfill
