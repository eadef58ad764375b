#pragma once
// Inheritance codes and crossovers of one animal against its parents, segment by segment: which
// parent haplotype each side carries, the pair put in sire-dam order, crossovers found and their
// unknown alleles filled, one-SNP differences corrected, and the progeny slots and base-frequency
// sums that the later passes read.
#include <cstdint>
#include <vector>

#include "data/run_state.hpp"

namespace segfill {

// Animal a against its side parents in every segment of the step, in parallel over segments.
// With record_crossovers, each thread leaves the crossovers of its segments in its scratch
// (rs.phasing.threads[t].crossovers, cleared here first): segments ascending within a thread,
// the threads' blocks ascending with the thread number, so reading the buffers in thread order
// gives the records in segment order whatever the team size.
void inherit_every_segment(RunState& rs, int32_t a, bool record_crossovers);

// The same for one segment s on the calling thread; crossovers are appended to found when it is
// not null. In stages: the codes of exact and one-SNP matches, the crossovers where fewer than
// two sides are coded, the pair put in side order, the codes written with the one-SNP
// corrections, an open pair marked "??", what each parent passed on (its progeny slot, a son's
// X in his dam's empty slot), and the base-frequency sums of old animals.
void inherit_segment(RunState& rs, int32_t a, long s, std::vector<CrossOver>* found);

// The progeny slots (an.progstart) of the animal's sire and dam as they stand when the animal's
// turn comes: what inherit_segment writes its parents' proghap entries at.
struct ProgenySlots {
  int32_t sire = 0, dam = 0;
};
// The slots as an.progstart holds them now (0 for an unknown parent).
inline ProgenySlots progeny_slots_now(const Animals& an, int32_t a) {
  const int32_t sire = an.parents(1, a), dam = an.parents(2, a);
  return {sire >= 1 ? an.progstart(sire) : 0, dam >= 1 ? an.progstart(dam) : 0};
}
// inherit_segment with the progeny slots given rather than read from an.progstart.
void inherit_segment(RunState& rs, int32_t a, long s, const ProgenySlots& slots,
                     std::vector<CrossOver>* found);

// Whether the one-SNP corrections apply at this segment length and error rate: the product in
// single precision reaches 0.2.
bool one_snp_corrections_on(int32_t maxlen, float errate);

}  // namespace segfill
