#pragma once
// One crossover found inside a segment by the inheritance pass: a record of cross.overs.
#include <cstdint>

namespace segfill {

struct CrossOver {
  int32_t animkey = 0;   // ID of the animal
  int32_t pntkey = 0;    // ID of the parent whose two haplotypes were walked
  int32_t segment = 0;   // segment number
  int32_t endloc = 0;    // last position (in the segment) told apart before the switch, or 0
  int32_t beginloc = 0;  // position of the switch
  int32_t new_hap = 0;   // the animal's haplotype number on the walked side
  int32_t pnthap1 = 0;   // parent haplotype on which the walk started
  int32_t pnthap2 = 0;   // the parent's other haplotype
};

}  // namespace segfill
