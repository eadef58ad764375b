#pragma once
// chromosome.data: the loci, the chromosome tables and the chip map.
#include "data/run_state.hpp"

namespace segfill {
// Counts loci and finds the chromosome range; settles XChrom (may stop the run).
void read_snp_map_pass1(RunState& rs);
void size_chromosome_tables(RunState& rs);
// Fills the chromosome and chip tables (may stop the run on a chip's marker numbers).
void read_snp_map_pass2(RunState& rs);
}  // namespace segfill
