#pragma once
// Missing genotypes filled from the haplotypes of the step before.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// Missing codes of geno (loci 1..nloci at geno[0..nloci)) from the animal's two haplotypes of
// the previous step, where both alleles are known. Observed loci are never changed.
void fill_from_previous_step(const PrevStep& prev, int32_t animal, int8_t* geno);

}  // namespace segfill
