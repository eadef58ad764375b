#pragma once
// The pedigree's tables: the ID hash table, the parents as animal numbers, and the checks of the
// pedigree as a whole. pedigree.file itself is read in io/pedigree_file.
#include "data/run_state.hpp"

namespace segfill {

// Slots of the ID hash table for maxped pedigree records. Probes are 17 slots apart, so a slot
// count divisible by 17 would leave slots that a probe sequence never reaches.
int32_t hash_table_size(int32_t maxped);

// What a call of NHASH does with the table.
enum class HashMode {
  clear,   // empties the table and its count
  insert,  // inserts the ID, or finds it when it is stored
  find,    // finds the ID only
};

// The ID hash table. Returns the slot of hashid (0 when a find meets a free slot first, or
// hashid is 0; -1 after a clear). A search that probes every slot without result, or an insert
// beyond 90 % of the slots, stops the run (statuses 41 and 261).
int32_t NHASH(int32_t hashid, HashMode mode, Table1<int32_t>& idhash, int32_t hashsize,
              int32_t& hashcount);
// Animal number of an ID: 0 when the ID is 0 or not in the pedigree.
int32_t find_animal(RunState& rs, int32_t id);

// Whether YYYYMMDD names a day of the calendar (years 1..9999).
bool is_calendar_date(int32_t d);

// hashsize from maxped.
void size_id_hash_table(RunState& rs);
// curdate and basedate from the latest birth date and the count of old animals.
void derive_frequency_dates(RunState& rs);
// Parent IDs become animal numbers; progeny counts. Unknown parent IDs are noted as warnings.
void convert_parents(RunState& rs);
// Refuses an animal that is its own ancestor; notes parents of the other sex and parents born on
// or after their progeny as warnings.
void check_pedigree(RunState& rs);
}  // namespace segfill
