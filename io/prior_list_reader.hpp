#pragma once
// hap.listpriors: an earlier run's hap.list, read back step by step as the starting library.
//
// Two head lines, then one record per haplotype in the layout of hap.list
// (2F10.5,I10,2I3,I7,I8,I6,1X, then I1 per locus) and, after each step's records, a separator
// whose step field names the next step.
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {

// One record as it stands in its columns.
struct PriorListRecord {
  double hap_freq = 0;      // percentage of the haplotype in its segment (columns 1-10)
  double tot_freq = 0;      // cumulative percentage (11-20): read as a number, not used
  int32_t hap_no = 0;       // the earlier run's haplotype number (21-30)
  int32_t chro = 0;         // chromosome (31-33); not used
  int32_t step = 0;         // step of the earlier run (34-36)
  int32_t seg = 0;          // segment (37-43)
  int32_t locus = 0;        // first locus of the segment (44-51)
  int32_t lngth = 0;        // allele digits that follow (52-57)
  std::string_view line;    // the whole line; both views are valid until the next read
  std::string_view digits;  // the line from column 59 on
};

// The next record; false at the end of the file. A field that is no number ends the run with the
// text layer's conversion error.
bool read_prior_list_record(LineReader& in, PriorListRecord& r);

// What one step's reading found.
struct PriorListStep {
  int32_t records = 0;                 // records taken into the library
  int64_t loci = 0;                    // lengths summed over the runs of records of one segment
  std::vector<int32_t> own_start;      // (0..nseg) segstart(s) as this run's segmentation set it
  std::vector<long> locus_line;        // (0..nseg) the line whose locus set segstart(s) last
  long first_line = 0, last_line = 0;  // of the records taken (0: none)
  long end_line = 0;       // the line reading stopped behind: the separator's, or the file's last
  bool separator = false;  // reading stopped at a separator, not at the end of the file
};

// The step's records into its library: haps through hapread, hapcount from hap_freq and
// nprior_real, nhaps, the number mapping hapord, and segstart from locus. Reading stops behind
// the first record whose step field exceeds the current step (the separator). A record that
// would write outside a table is refused.
PriorListStep read_step_prior_list(RunState& rs, const StepRole& step, LineReader& in);

// Refuses a step whose first loci, as the records replaced them, make two segments share a locus:
// the phasing loops give each segment's loci to one thread alone. Names the record that moved a
// segment from where this run's segmentation put it (the later one when both were moved).
void refuse_overlapping_segments(const RunState& rs, const PriorListStep& list);

}  // namespace segfill
