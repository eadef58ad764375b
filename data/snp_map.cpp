#include "data/snp_map.hpp"

namespace segfill {
void read_snp_map_pass1(RunState&) {}
void size_chromosome_tables(RunState&) {}
void read_snp_map_pass2(RunState&) {}
}  // namespace segfill
