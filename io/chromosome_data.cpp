/*
 * Reads chromosome.data in two passes that share the counters in rs.map. The first checks the
 * records and finds the locus, chromosome and chip counts, then rewinds the reader and settles the
 * X chromosome. The tables have to be sized from those counts before the second pass, which writes
 * into them by index. The second pass counts the loci again and stops the run when the file no
 * longer agrees with the first.
 */
#include "io/chromosome_data.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "core/run_error.hpp"
#include "data/snp_map.hpp"

namespace segfill {

namespace {

constexpr int32_t kMaxChromosome = 99999;
constexpr int kNameLength = 50;

[[noreturn]] void refuse_map(const LineReader& in, const std::string& what) {
  refuse({"chromosome.data", in.line_no()}, what);
}

// The file requirements that segmentation rests on: one chip count throughout, chromosomes
// 1..99999 in one ascending run without gaps, locations that fit the 32-bit tables.
void check_snp_record(const RunState& rs, const LineReader& in, int32_t chrom, int64_t location,
                      int32_t chips, int32_t previous_chrom) {
  const SnpMap& m = rs.map;
  if (chips < 0) refuse_map(in, "chip count " + std::to_string(chips) + " is below 0");
  if (m.nloci > 0 && chips != m.nchip)
    refuse_map(in, std::to_string(chips) + " chips, but the first SNP record has " +
                       std::to_string(m.nchip));
  if (chrom < 1 || chrom > kMaxChromosome)
    refuse_map(in, "chromosome " + std::to_string(chrom) + " is outside 1..99999");
  if (location < 0 || location > INT32_MAX)
    refuse_map(in, "location " + std::to_string(location) + " is outside 0..2147483647");
  // The first record has no predecessor, so a map may begin at a chromosome other than 1. After
  // chromosome 3, a record on 3 or 4 passes, 2 breaks the ascent and 5 leaves 4 without a SNP.
  if (m.nloci == 0) return;
  if (chrom < previous_chrom)
    refuse_map(in, "chromosome " + std::to_string(chrom) + " follows " +
                       std::to_string(previous_chrom) + ": chromosomes must ascend");
  if (chrom > previous_chrom + 1)
    refuse_map(in, "chromosome " + std::to_string(chrom) + " follows " +
                       std::to_string(previous_chrom) + ": no SNP on chromosome " +
                       std::to_string(previous_chrom + 1));
}

}  // namespace

void read_snp_map_pass1(RunState& rs, LineReader& in, OutFile& log) {
  SnpMap& m = rs.map;
  FreeReader free_in(in);
  FreeValues values(in);
  m.nloci = 0;
  m.maxchrome = 0;
  m.minchrome = kMaxChromosome;
  m.nchip = 0;
  if (free_in.skip_line()) {
    std::string name;
    int32_t chrom = 0, number = 0, unused = 0, chips = 0;
    int64_t location = 0, previous_location = 0;
    for (;;) {
      values.start_record(6, "leading values of its SNP record");
      bool complete = true;
      for (const FreeTarget& t :
           {as_text(name, kNameLength, "SNP name"), as_int(chrom, "chromosome"),
            as_int(number, "number"), as_int(unused, "unused"), as_int64(location, "location"),
            as_int(chips, "chips")})
        complete = complete && values.next_into(t);
      // A record that ends within its six leading values ends the pass uncounted.
      if (!complete) break;
      // Chromosomes ascend, so the highest one so far is also that of the previous record; it is
      // passed before this record updates it.
      check_snp_record(rs, in, chrom, location, chips, m.maxchrome);
      // Segments are cut by locus order; a map out of order is usable, but seldom meant.
      if (m.nloci > 0 && chrom == m.maxchrome && location < previous_location)
        rs.warnings.note(WarningKind::snp_order, "chromosome.data", values.first_line(),
                         "SNP " + name + " at " + std::to_string(location) + " follows " +
                             std::to_string(previous_location) + " on chromosome " +
                             std::to_string(chrom));
      previous_location = location;
      // The record's marker numbers, as the second pass reads them: a chip count that the file
      // does not hold ends here, before the chip map is sized from it.
      std::string_view marker;
      for (int32_t j = 1; j <= chips; ++j)
        if (!values.next(marker))
          refuse_map(
              in, "the file ends before the marker numbers of SNP " + std::to_string(m.nloci + 1));
      ++m.nloci;
      m.minchrome = std::min(m.minchrome, chrom);
      m.maxchrome = std::max(m.maxchrome, chrom);
      m.nchip = chips;
    }
  }
  write_free(log,
             {m.nloci, " loci on ", m.maxchrome, " chromosomes", " read from chromosome.data"});
  in.rewind();
  // Needs the final maxchrome: with 29 chromosomes and option 0, XChrom becomes 30.
  settle_x_chromosome(m, rs.opt.XChrom);
}

void read_snp_map_pass2(RunState& rs, LineReader& in, OutFile& log) {
  SnpMap& m = rs.map;
  FreeValues values(in);
  // Kept aside because m.nloci restarts as the running count; the two are compared after the loop.
  const int32_t counted = m.nloci;
  m.nloci = 0;
  FreeReader(in).skip_line();
  for (;;) {
    const int32_t i = m.nloci + 1;
    int32_t chrom = 0, number = 0, unused = 0, chips = 0;
    int64_t location = 0;
    values.start_record();
    std::string_view name;
    if (!values.next(name) || !values.next_int(chrom) || !values.next_int(number) ||
        !values.next_int(unused) || !values.next_int64(location) || !values.next_int(chips))
      break;
    // The first pass checked every record; a file that changed since then is not read on.
    if (i > counted || chips != m.nchip || chrom < m.minchrome || chrom > m.maxchrome ||
        location < 0 || location > INT32_MAX)
      refuse_map(in, "the file changed while it was being read");
    bool complete = true;
    // The marker numbers are all read before a table changes, so a record cut short leaves no
    // partial entries.
    for (int32_t j = 1; j <= chips && complete; ++j) complete = values.next_int(m.chipmark(j));
    if (!complete) break;
    m.nloci = i;
    for (int32_t j = 1; j <= chips; ++j) {
      const int32_t mark = m.chipmark(j);
      if (mark < 1) continue;
      // Each chip's marker numbers must run 1, 2, 3 in file order, so the raised length is also
      // the number expected. Marks 1, 0, 2 on loci 1 to 3 give length 2 and map markers 1 and 2 to
      // loci 1 and 3; a repeated 2 or a jump to 4 stops the run. A chip's loci therefore rise
      // strictly, which place_genotypes relies on.
      const int32_t count = ++m.chiplen(j);
      if (count != mark)
        stop_data_error({{count, mark, " marker numbers disagree in chromosome.data, chip ", j}});
      m.chipmap(mark, j) = i;
    }
    // The columns on either side of the real chips map every locus to itself.
    m.chipmap(i, 0) = i;
    m.chipmap(i, chips + 1) = i;
    const int32_t p = static_cast<int32_t>(location);
    m.chrfirst(chrom) = std::min(m.chrfirst(chrom), i);
    m.chrlast(chrom) = std::max(m.chrlast(chrom), i);
    m.chrminpos(chrom) = std::min(m.chrminpos(chrom), p);
    m.chrmaxpos(chrom) = std::max(m.chrmaxpos(chrom), p);
    m.maxloci = std::max(m.maxloci, number);
    const int32_t span = m.chrmaxpos(chrom) - m.chrminpos(chrom);
    // The 1 is added in 64 bits: locations 0 and 2147483647 give 2147483648, which a 32-bit
    // integer cannot hold.
    m.maxspan = std::max(m.maxspan, int64_t{span} + 1);
  }
  // The first pass counted a last record whose marker numbers the file does not hold.
  if (m.nloci != counted)
    refuse_map(in, "the file ends before the marker numbers of SNP " + std::to_string(m.nloci + 1));
  write_free(log, {});
}

}  // namespace segfill
