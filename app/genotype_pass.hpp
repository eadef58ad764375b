#pragma once
// One pass over genotypes.txt: every record placed in locus order, filled from the previous
// step, counted, and phased when the iteration uses it.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"
#include "io/files.hpp"
#include "io/genotype_reader.hpp"
#include "phasing/matchhap.hpp"

namespace segfill {
// Each used record of genotypes.txt is phased in the matching mode of the iteration.
void genotype_record_pass(RunState& rs, Files& files, const IterationRole& role, MatchMode mode);

// The record of animal a, read from in: its sequence number (nread), chip and observed loci
// (nobs), its digits placed in rs.loc.outgeno. Returns the observed markers.
int32_t register_record(RunState& rs, const LineReader& in, const GenotypeRecord& rec, int32_t a);
// The step's first iteration: the density class of the record in rs.loc.outgeno from its missing
// loci, kept as animal a's unless it is low (0); high-density records counted (nhdused).
int32_t classify_record(RunState& rs, int32_t a);
}  // namespace segfill
