#pragma once
// chromosome.data: the loci, the chromosome tables and the chip map.
//
// Record 1 is a header; every further record is one SNP, free-form: name, chromosome, number
// within the chromosome, an unused integer, location, chip count n, then its marker number on
// each of the n chips (0 or below: the chip lacks the SNP). Locus i is the i-th SNP record.
#include "data/run_state.hpp"
#include "data/snp_map.hpp"

namespace segfill {
// Counts loci, finds the chromosome range and checks the file's layout (one chip count, ascending
// chromosomes 1..99999 without gaps, 32-bit locations); settles XChrom (may stop the run).
void read_snp_map_pass1(RunState& rs, LineReader& in, OutFile& log);
// Fills the chromosome and chip tables, sized by size_chromosome_tables (may stop the run on a
// chip's marker numbers).
void read_snp_map_pass2(RunState& rs, LineReader& in, OutFile& log);
}  // namespace segfill
