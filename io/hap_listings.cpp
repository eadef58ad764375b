#include "io/hap_listings.hpp"

namespace segfill {
void write_haplotype_listings(RunState&) {}
}  // namespace segfill
