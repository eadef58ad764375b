/*
 * Sizes the SNP map's tables from counts that must already be final, and settles the X chromosome
 * number from the option.
 */
#include "data/snp_map.hpp"

#include "core/run_error.hpp"

namespace segfill {

void settle_x_chromosome(SnpMap& m, int32_t option) {
  m.XChrom = option == 0 ? m.maxchrome + 1 : option;
  if (m.XChrom < m.maxchrome)
    stop_data_error({{m.XChrom, " X must be last chromosome ", m.maxchrome}});
}

void size_chromosome_tables(RunState& rs) {
  SnpMap& m = rs.map;
  const long maxchrome = m.maxchrome;
  // First-locus and lowest-position entries start high and their counterparts at 0, so that min
  // and max can update them.
  m.chrfirst.size({1, maxchrome}, 99999999);
  m.chrlast.size({1, maxchrome}, 0);
  m.chipmap.size({1, m.nloci}, {0, m.nchip + 1L});
  m.chrminpos.size({1, maxchrome}, 999999999);
  m.chrmaxpos.size({1, maxchrome}, 0);
  m.chipmark.size({1, m.nchip + 1L});
  m.chiplen.size({1, m.nchip}, 0);
  m.chrseg1.size({1, maxchrome});
  m.chrsegn.size({1, maxchrome});
  m.maxloci = 0;
  m.maxspan = 0;
}

}  // namespace segfill
