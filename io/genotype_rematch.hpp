#pragma once
// The last read of genotypes.txt: at the last step each animal, visited in ascending ID order,
// gets back the genotypes its own record observed. The file is read forward, one record in
// memory at a time: a record whose ID is below the visited animal's, or that is not in the
// pedigree, is dropped and the next one read; a record whose ID is above it is held for the
// animal with that ID. An animal with an ID of 0 or below never reads a record.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

struct GenotypeRematch {
  int32_t recid = 0;    // ID of the record read last; 0 before the first read
  bool held = false;    // a record of the pedigree is held, its genotypes in mapgeno
  bool at_end = false;  // genotypes.txt has no further record
  int32_t nmatch = 0;   // records matched to the animal of their ID
  long nrecords = 0;    // records read
};

// Reads genotypes.txt (in) forward for the animal with ID id; true when its record is held, its
// observed genotypes in locus order in rs.loc.mapgeno (missing 5).
bool rematch_animal(RunState& rs, LineReader& in, GenotypeRematch& r, int32_t id);

// After the last animal: the rest of the file is read, so that a file cut short or grown since
// start-up is refused like one changed before.
void finish_rematch(RunState& rs, LineReader& in, GenotypeRematch& r);

}  // namespace segfill
