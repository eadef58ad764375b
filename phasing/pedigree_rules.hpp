#pragma once
// Rules of the pedigree that several passes apply: which parent each side of an animal traces
// to, when a parent's progeny make it known well, and the inheritance codes a side gets against
// one of its side parents.
#include <cstdint>

#include "data/run_state.hpp"

namespace segfill {

// On a male's X-specific segments he carries one haplotype, his dam's: both sides trace to her.
inline bool male_x(const RunState& rs, int32_t a, long s) {
  return rs.an.sex(a) == 'M' && is_x_segment(rs, static_cast<int32_t>(s));
}

// The parent side j (1 or 2) of animal a traces to in segment s (0 or below: none known).
inline int32_t side_parent(const RunState& rs, int32_t a, long s, int j) {
  return j == 1 && !male_x(rs, a, s) ? rs.an.parents(1, a) : rs.an.parents(2, a);
}

// Informative progeny (an.ngprog): a child informs about its parents when it is genotyped or has
// at least this many informative progeny of its own; a parent that is not genotyped is known
// well enough to tell what its mate passed on with more than this many.
inline constexpr int32_t kInformativeProgeny = 3;

// The inheritance code of one side against one side parent in a segment, an index of
// rs.inhcode (whose texts are, in this order, "  ", " 1", " 2", "X2", "X1", "-1", "-2", " H").
// l below is the parent's haplotype slot, 1 or 2.
namespace inheritance {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kHomozygous = 7;  // the parent carries the side's haplotype twice
// The side is the parent's haplotype in slot l.
constexpr int32_t matches(int l) { return l; }
// The side starts on the parent's haplotype in slot l and crosses over to the other.
constexpr int32_t crossover_from(int l) { return l + 2; }
// The side differs from the parent's haplotype in slot l at one locus.
constexpr int32_t one_snp_off(int l) { return l + 4; }
constexpr bool is_one_snp_off(int32_t c) { return c == one_snp_off(1) || c == one_snp_off(2); }
// The slot a one-SNP code points at.
constexpr int slot_of_one_snp_off(int32_t c) { return c - one_snp_off(1) + 1; }
constexpr bool is_match(int32_t c) { return c == matches(1) || c == matches(2); }
}  // namespace inheritance

}  // namespace segfill
