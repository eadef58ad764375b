#pragma once
// The per-locus allele frequencies: afreq of a step's first iteration, and the estimates of
// allele.frequency at the end of the run: frequencies of the second allele (the one code 2
// carries twice) and fractions of missing genotypes. Single precision, the integer counts
// converted first.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// afreq(1..nloci) from the first iteration's counts: (freqsum * 0.5) / freqn, 0.5 at a locus
// without a counted genotype.
void estimate_allele_frequencies(Loci& loc, int32_t nloci);

// Bounds of a written frequency: min(value, 0.99999), then max(that, 0.00001).
float clamp_frequency(float f);

// (sumcur * 0.5) / ncur, 0.5 when no current genotype was counted.
float current_frequency(int32_t sumcur, int32_t ncur);

// (sumbase * 0.5) / nbase from at least 10 base alleles, else the (unclamped) current frequency.
float base_frequency(int32_t sumbase, int32_t nbase, float curfreq);

struct MissingFractions {
  float input = 0;    // 1 - obscnt / nread: missing among the input records
  float output = 0;   // among the written genotypes of distributed genotyped animals
  float imputed = 0;  // among those of distributed ungenotyped animals (divisor at least 1)
  float all = 0;      // among those of all distributed animals
};

// A divisor of 0 gives a NaN (its dividend is then 0 as well).
MissingFractions missing_fractions(int32_t obscnt, int32_t nread, int32_t misscnt, int32_t missimp,
                                   int32_t nrec, int32_t nimp);

}  // namespace segfill
