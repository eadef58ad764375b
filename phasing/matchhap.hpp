#pragma once
// Haplotype matching: one animal's genotype codes over one segment against the segment's
// haplotype library. Chooses the two haplotypes the animal carries there, from its relatives'
// candidates or from the library in search order, tolerating a few conflicting genotypes within
// the error allowance, filling unknown alleles of the chosen haplotypes, and adding a new
// haplotype when nothing fits.
#include <array>
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// One segment's haplotype library, as pointers into the step's tables.
struct SegmentLibrary {
  int8_t* haps;        // alleles of haplotype h at haps[(h - 1) * stride + i], i = 0..nloc-1
  SearchWord* search;  // bit-packed by position: hapord[p]'s from search[(p - 1) * packed_stride]
  int32_t* happos;     // happos[h - 1]: the position of haplotype h
  int32_t* hapcount;   // hapcount[h - 1]
  int32_t* hapord;     // hapord[p], p = 0..maxhap; position 0 is never searched
  int32_t* nhaps;      // haplotype numbers 1..*nhaps are in use
  long stride;         // alleles per haplotype: the step's maxlen
  long packed_stride;  // words per haplotype: words_for_loci(stride)
  int32_t maxhap;      // capacity
};

// Segment s of the step's library tables.
SegmentLibrary segment_library(RunState& rs, long s);

// Allele a of haplotype h at the segment's 0-based locus i, in both layouts.
inline void write_library_allele(const SegmentLibrary& lib, int32_t h, long i, int8_t a) {
  lib.haps[(h - 1) * lib.stride + i] = a;
  const int32_t p = lib.happos[h - 1];
  if (p >= 1) write_search_allele(lib.search + (p - 1) * lib.packed_stride, i, a);
}

// Candidate haplotype numbers in slots 1..16 (entry 0 unused): 1..8 from the side-1 parent's
// line, 9..16 from the side-2 parent's; 0 or below is an empty slot.
using CandidateList = std::array<int32_t, 17>;

// The two haplotype numbers chosen, in the order they were chosen.
using HapPair = std::array<int32_t, 2>;

enum class MatchResult {
  chosen,    // found holds two haplotype numbers
  overflow,  // a new haplotype would exceed maxhap; the library gained nothing for it
};

// How a call chooses: pedigree (0) tries the candidates first and tolerates conflicts within the
// allowance, never reordering the library (with no candidates it searches the library alone);
// early (1, the early iterations) skips the candidates, rejects at any conflict and moves
// often-chosen haplotypes forward in the search order.
enum class MatchMode : int32_t { pedigree = 0, early = 1 };

// geno holds nloc codes 0, 1, 2 or 5 (missing); conflicting loci of an accepted haplotype are
// set to 5. Every allele is written through write_library_allele, so the two layouts of the
// library stay the same. The scratch holds at least words_for_loci(nloc) words in each of work,
// geno and missing. Candidates above *lib.nhaps are passed over like empty slots.
MatchResult matchhap(int8_t* geno, const SegmentLibrary& lib, const CandidateList& cand,
                     int32_t nloc, HapPair& found, MatchMode mode, float errate,
                     PhasingScratch::Thread& scratch);

}  // namespace segfill
