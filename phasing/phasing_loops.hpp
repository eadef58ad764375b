#pragma once
// The parallel loops that phase one animal over every segment of the step.
#include "data/run_state.hpp"

namespace segfill {
// A genotyped animal (an.hashslot) whose genotype is in outgeno; mode rs.early.
void phaseped(RunState& rs);
// An ungenotyped animal (rs.ianim) whose genotype was rebuilt from the previous step.
void phaselib(RunState& rs);
// Pedigree pass 1: every ungenotyped animal from the previous step's haplotypes.
void phase_ungenotyped_from_previous_step(RunState& rs);
}  // namespace segfill
