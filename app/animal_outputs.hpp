#pragma once
// The last step's per-animal outputs, every pedigree animal once in ascending ID order: the
// accuracy estimate and distribution decision, do_not_distrib, hap.found of distributed
// ungenotyped animals, hap.filled, hap.inherit, the imputed genotype with the observed genotypes
// read back from genotypes.txt, genotypes.filled and haplotypes.txt; hap.Xseg before them.
#include "data/iteration_role.hpp"
#include "data/run_state.hpp"
#include "io/files.hpp"

namespace segfill {
// At the run's last step (step).
void write_animal_outputs(RunState& rs, Files& files, const StepRole& step);
}  // namespace segfill
