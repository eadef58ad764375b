#pragma once
// hap.foundpriors: an earlier run's hap.found, read back as the animals' starting haplotype pairs.
//
// Two head lines, then one record per animal and side, free-form and possibly over several lines:
// animal ID, side (pnt), step, segment count, one haplotype number per segment; after each step's
// records a separator whose step field names the next step.
#include <cstdint>

#include "data/iteration_role.hpp"
#include "data/run_state.hpp"

namespace segfill {

// Start-up: the step-1 records (two per animal), the file then rewound. 0 when the file is
// missing or ends within its head lines.
int32_t count_prior_found_records(LineReader& in);

// The step's records into pnthap, each haplotype number translated through the hapord mapping
// that the step's hap.listpriors records set. Reading stops behind the first record whose step
// field exceeds the current step (the separator). Returns the records read; a record with another
// segment count than the step stops the run, one that would write outside a table is refused.
int32_t read_step_prior_found(RunState& rs, const StepRole& step, LineReader& in);

}  // namespace segfill
