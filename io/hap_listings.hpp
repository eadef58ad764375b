#pragma once
// hap.list and hap.found at the end of every step.
//
// hap.list: two head lines after step 1, then per listed haplotype (2F10.5,I10,2I3,I7,I8,I6,1X,
// then I1 per locus): hap_freq, tot_freq, haplotype number, chromosome, step, segment, first
// locus, length, alleles. hap.found: two head lines, then per animal and side (I10,I2,I3,I6,3X,
// then (1X,I0) per segment): ID, side, step, segments, haplotype numbers. Between steps each
// file gets a separator record naming the next step.
#include "data/run_state.hpp"

namespace segfill {

// Recount of the genotyped animals' haplotypes, the records of the step, nhaps, mostn, the
// standard-output table of segment 1 at the last step, and the separators.
void write_haplotype_listings(RunState& rs);

// One hap.found record: animal a, side p, the current step, pnthap(p, a, 1..nseg).
void write_hap_found_record(RunState& rs, int32_t a, int32_t p);
// The same into out (a thread's capture of hap.found).
void write_hap_found_record(const RunState& rs, OutFile& out, int32_t a, int32_t p);

}  // namespace segfill
