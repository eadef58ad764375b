#include "data/pedigree.hpp"

namespace segfill {
int32_t NHASH(int32_t, int32_t, Table1<int32_t>&, int32_t, int32_t&) { return 0; }
int32_t find_animal(RunState&, int32_t) { return 0; }
void count_pedigree_and_genotypes(RunState&) {}
void read_pedigree(RunState&) {}
void derive_frequency_dates(RunState&) {}
void convert_parents(RunState&) {}
}  // namespace segfill
