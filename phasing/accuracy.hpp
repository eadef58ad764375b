#pragma once
// Each animal's estimated imputation accuracy at the last step and whether it may be
// distributed. Pure functions over the run tables: no file access, no counters kept here.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// 0.84 squared in single precision: 0.70559996, just below the single value of 0.7056.
inline constexpr float kDistributionThreshold = 0.84f * 0.84f;

// The known alleles (0 or 2) of an animal's two haplotypes, given in locus order.
int64_t known_alleles(const int8_t* side1, const int8_t* side2, long nloci);

// The filled loci: the known alleles halved (rounded down); a genotyped high-density animal
// reports at least its observed loci.
int32_t filled_count(int64_t known, bool genotyped, int32_t density, int32_t nobs);

// The genome-length term: single(genomelen) * 120 in single precision, then divided by 3.0e9 in
// double precision.
double genome_length_term(int64_t genomelen);

// The estimated squared correlation of imputed and true genotypes. With observed loci it rests on
// the reference size nhd and the genome term xoexp; without, on the informative progeny. Single
// precision throughout except the one quotient by (nobs + xoexp). NaN when nloci is 0.
float accuracy_estimate(int32_t nobs, int32_t nloci, int32_t nhd, double xoexp, int32_t ngprog,
                        int32_t filled);

// Strictly above the threshold; NaN never passes.
inline bool passes_threshold(float corr2) { return corr2 > kDistributionThreshold; }

struct Distribution {
  bool distrib = false;  // the animal's outputs are written
  bool male = false;     // an ungenotyped male that passes (counted whether distributed or not)
  bool poor = false;     // a genotyped animal that does not pass: listed in do_not_distrib
};

// Genotyped animals that pass are distributed; ungenotyped ones that pass by their exact sex code
// and damout: "F" with damout 1 or 2, "M" with damout 2.
Distribution distribution_decision(float corr2, bool genotyped, char sex, int32_t damout);

}  // namespace segfill
