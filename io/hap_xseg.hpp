#pragma once
// hap.Xseg, written once at the last step: the reference size and the first X-specific segment
// (the number of loci when the map has no X chromosome). A later run reads the first value back.
#include <cstdint>

#include "core/text.hpp"

namespace segfill {
void write_hap_xseg(OutFile& out, int32_t nhd, int32_t Xseg);
}  // namespace segfill
