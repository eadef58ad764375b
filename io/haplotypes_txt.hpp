#pragma once
// haplotypes.txt: per distributed animal (3I10,1X,nI1): ID, the number 1, nloci, then for each
// locus in map order the side-1 digit and the side-2 digit; digit 1 is the first allele
// (haplotype allele 0), digit 2 the second (allele 2).
//
// An unknown allele, or a side without a haplotype in the segment, is written by the table below:
// a genotyped animal's always as the pair 1, 2; an ungenotyped animal's from the allele frequency
// of the locus (each side decided by itself):
//
//   afreq above 0.66666            2 2
//   afreq from 0.33333 to 0.66666  1 2
//   afreq below 0.33333            1 1
#include <cstdint>
#include <string>
#include <vector>

#include "data/run_state.hpp"

namespace segfill {

inline constexpr long kHaplotypeDigitsPerLine = 999999;

// The digit (1 or 2) of side p at an unknown allele.
int8_t unknown_allele_digit(int32_t p, bool genotyped, float afreq);

// The digits written for unknown alleles, by locus (0-based): an ungenotyped animal's from afreq
// (1..nloci), and a genotyped animal's, for side 1 and side 2.
struct UnknownAlleleDigits {
  std::vector<int8_t> side1, side2, genotyped1, genotyped2;
};
UnknownAlleleDigits unknown_allele_digits(const Table1<float>& afreq, int32_t nloci);

// hapline[0..2*nloci) of an animal from its two sides' alleles in locus order (0 and 2 known, 1
// unknown, kNoHaplotype for a side without a haplotype): the side-1 and side-2 digit of every
// locus.
void build_haplotype_line(const int8_t* side1, const int8_t* side2, bool genotyped,
                          const UnknownAlleleDigits& unknown, long nloci, int8_t* hapline);

void write_haplotypes_record(OutFile& out, std::string& line, int32_t id, int32_t nloci,
                             const int8_t* hapline, long per_line = kHaplotypeDigitsPerLine);

}  // namespace segfill
