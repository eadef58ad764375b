/*
 * The pass has an empty body and leaves the run state unchanged.
 */
#include "io/genotype_pass.hpp"

namespace segfill {
void genotype_record_pass(RunState&) {}
}  // namespace segfill
