#pragma once
// What the step's first iteration counts of each genotype record: the alleles per locus, the
// genotype codes, and the record's density class. The main thread counts while the team phases
// the records before (see phasing/pipeline.hpp).
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// Adds the observed codes of outgeno (animal a's record) to the per-locus sums; returns the
// record's missing loci.
int32_t count_alleles(RunState& rs, int32_t a);
// Adds the codes of outgeno to codefreq.
void count_codes(RunState& rs);
// Density class of a record with nmiss missing loci out of nloci: 1 high, 2 medium, 0 low.
int32_t density_class(int32_t nmiss, int32_t nloci, bool haveprior);

}  // namespace segfill
