#pragma once
// What the step's first iteration counts of each genotype record: its missing loci (its density
// class), and per locus the alleles and the genotype codes. The main thread counts the missing
// loci as it reads; each thread of the team counts the loci of its own segments (see
// genotype_record_pass), so every locus is counted once per record, in record order.
#include <array>
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// Missing codes among loci 1..nloci of geno (geno[0..nloci)).
int32_t count_missing(const int8_t* geno, long nloci);

// Genotype code counts by code value.
using CodeCounts = std::array<int64_t, 256>;

// Adds the observed codes of geno at loci first..last to the per-locus sums of loc (those of
// animals born from curdate on too when current; obscnt in step 1), and every code there to
// codes.
void count_alleles(Loci& loc, const int8_t* geno, long first, long last, bool current,
                   bool first_step, CodeCounts& codes);

// Density class of a record with nmiss missing loci out of nloci: 1 high, 2 medium, 0 low.
int32_t density_class(int32_t nmiss, int32_t nloci, bool haveprior);

}  // namespace segfill
