#pragma once
// The SNP map's tables: the loci, the chromosome tables and the chip map. chromosome.data itself
// is read in io/chromosome_data.
#include "data/run_state.hpp"

namespace segfill {
// XChrom from the option: 0 means the chromosome after the last; an X chromosome before the
// last one stops the run.
void settle_x_chromosome(SnpMap& m, int32_t option);
void size_chromosome_tables(RunState& rs);
}  // namespace segfill
