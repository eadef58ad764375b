#pragma once
// Missing genotypes filled from the haplotypes of the step before.
#include <cstdint>
#include <vector>

#include "data/run_state.hpp"

namespace segfill {

// Missing codes of geno (loci 1..nloci at geno[0..nloci)) from the animal's two haplotypes of
// the previous step, where both alleles are known. Observed loci are never changed.
void fill_from_previous_step(const PrevStep& prev, int32_t animal, int8_t* geno);

// For each segment of the step, the previous step's segments that share loci with it: what
// fill_segment_from_previous_step reads, so that a thread can fill its own segments alone.
struct FillSources {
  std::vector<int32_t> first;  // (1..nseg + 1) segment s's sources are old[first[s] .. first[s+1])
  std::vector<int32_t> old;
};
FillSources fill_sources(const Segments& seg, const PrevStep& prev);

// fill_from_previous_step restricted to the loci of segment s: the same codes there.
void fill_segment_from_previous_step(const PrevStep& prev, const Segments& seg,
                                     const FillSources& src, int32_t animal, long s, int8_t* geno);

}  // namespace segfill
