#pragma once
// hap.list and hap.found at the end of every step.
//
// hap.list: two head lines after step 1, then per listed haplotype (2F10.5,I10,2I3,I7,I8,I6,1X,
// then I1 per locus): hap_freq, tot_freq, haplotype number, chromosome, step, segment, first
// locus, length, alleles. hap.found: two head lines, then per animal and side (I10,I2,I3,I6,3X,
// then (1X,I0) per segment): ID, side, step, segments, haplotype numbers. Between steps each
// file gets a separator record naming the next step.
#include "core/text.hpp"
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {

// Whether the step's records go to the files: listout 1 every step, -1 at the last step only.
bool lists_records(const RunState& rs, const StepRole& step);
// The head lines of both files (before step 1's records).
void write_listing_head_lines(const RunState& rs, OutFile& hap_list, OutFile& hap_found);
// The separator records naming the step after this one.
void write_listing_separators(const StepRole& step, OutFile& hap_list, OutFile& hap_found);

// The haplotypes of segment s in search order with their frequencies, those chosen at least once
// (nhaps(s) of them): hap.list records into list when write, the standard-output table of the
// segment into log when table.
void list_segment(const RunState& rs, const StepRole& step, long s, bool write, bool table,
                  OutFile& list, OutFile& log, Fixed& line);

// One hap.found record of the step into out (hap.found or a thread's capture of it): animal a,
// side p, the step's number, pnthap(p, a, 1..nseg).
void write_hap_found_record(const RunState& rs, const StepRole& step, OutFile& out, int32_t a,
                            int32_t p);

}  // namespace segfill
