#pragma once
#include "data/run_state.hpp"
#include "io/files.hpp"

namespace segfill {
// Runs segfill in the current directory; returns the process exit status.
int run_segfill(int argc, char** argv);

// Start-up from the SNP map to the parents' animal numbers, on the open input files: the map's
// two passes, the counts, the per-animal and per-locus tables, the pedigree and its dates.
void read_map_and_pedigree(RunState& rs, Files& files);
}  // namespace segfill
