#pragma once
// The written genotype of an animal at the last step: created from its two haplotypes, overlaid
// by the genotypes its record observed, counted, and recoded for genotypes.filled by genout.
#include <array>
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// The codes an animal's genotype can hold: 0..5.
inline constexpr int kCodesWritten = 6;

// The alleles of animal a's two haplotypes in locus order into side1 and side2 [0..nloci): 0 and
// 2 known, 1 unknown, kNoHaplotype where the side has no haplotype in the segment.
void gather_haplotypes(const RunState& rs, int32_t a, int8_t* side1, int8_t* side2);

// The 0-based first locus where a male keeps only homozygous codes: the start of the X
// chromosome, nloci when the map has none.
long first_x_locus(const RunState& rs);

// outgeno[0..nloci) from the two sides' alleles (0 0 -> 0, 0 2 -> 1, 2 2 -> 2, 0 1 -> 3, 2 1 -> 4,
// 1 1 -> 5); a side without a haplotype makes the locus missing. From locus x_from on only the
// homozygous codes 0 and 2 stay, the others become missing (a male's X; nloci for everyone else).
void create_genotype(const int8_t* side1, const int8_t* side2, long nloci, long x_from,
                     int8_t* outgeno);

// The observed codes (0, 1, 2) of mapgeno replace those of outgeno; missing ones leave it.
void overlay_observed(const int8_t* mapgeno, int8_t* outgeno, long nloci);

// codefreq(g) for every code g (0..5) of outgeno.
void count_codes(const int8_t* outgeno, long nloci, std::array<int64_t, 10>& codefreq);

// The genotypes.filled code of a code 3, 4 or 5 under genout 2: the best call from the frequency
// of the second allele.
int8_t best_call(int8_t code, float afreq);

// genout 5: codes 3 and 4 become 5; genout 2: codes 3, 4 and 5 become their best call from
// afreq[0..nloci); any other genout leaves outgeno as it is.
void recode_for_output(int32_t genout, const float* afreq, int8_t* outgeno, long nloci);

// misscnt (and missimp for an ungenotyped animal) at every locus where outgeno holds 5; the
// tables are 1-based by locus.
void count_missing(const int8_t* outgeno, long nloci, bool ungenotyped, Table1<int32_t>& misscnt,
                   Table1<int32_t>& missimp);

}  // namespace segfill
