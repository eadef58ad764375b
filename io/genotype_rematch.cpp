/*
 * Advances through genotypes.txt in step with the animals, so rematch_animal needs its calls in
 * ascending ID order and finish_rematch comes after the last. GenotypeRematch carries the position
 * between calls, while rs.loc.mapgeno keeps the held record's genotypes and must stay untouched
 * until its animal comes up. Both functions pass the 0-based position and ID of every record to
 * check_unchanged_record.
 */
#include "io/genotype_rematch.hpp"

#include <string>

#include "core/run_error.hpp"
#include "data/pedigree.hpp"
#include "io/genotype_reader.hpp"

namespace segfill {

namespace {

// The record's genotypes into mapgeno. Every record of the pedigree has passed the checks of the
// genotype record pass already; these keep a file changed since then from reaching outside the
// tables.
void place_held_record(RunState& rs, const LineReader& in, const GenotypeRecord& rec) {
  const SnpMap& m = rs.map;
  // The chip range is tested first because chiplen and the chipmap column are looked up by chip.
  if (rec.chip < 1 || rec.chip > m.nchip || rec.len != m.chiplen(rec.chip) ||
      static_cast<long>(rec.digits.size()) < rec.len)
    refuse({"genotypes.txt", in.line_no(), "animal " + std::to_string(rec.id)},
           "expected the record that earlier passes over the file read (chip " +
               std::to_string(rec.chip) + ", " + std::to_string(rec.len) +
               " markers), found another: the file changed during the run");
  const Placement p = place_genotypes(rec, m.chipmap.column(rec.chip), rs.loc.recgeno.data(),
                                      rs.loc.mapgeno.data(), m.nloci);
  if (p.bad_at >= 0)
    in.fail("column " + std::to_string(kFirstDigitColumn + p.bad_at) + " is not a digit");
}

}  // namespace

bool rematch_animal(RunState& rs, LineReader& in, GenotypeRematch& r, int32_t id) {
  // For id 7 and pedigree records 3 and 9, the loop reads 3, then 9, and stops with 9 held. The
  // recid != 0 test keeps an ID of 0 or below from starting the first read.
  while (!r.at_end && (r.recid < id || (!r.held && r.recid != 0))) {
    std::string_view line;
    if (!in.next(line)) {
      check_unchanged_end(rs, in, r.nrecords);
      r.at_end = true;
      r.held = false;
      break;
    }
    const GenotypeRecord rec = parse_genotype_fields(in, line);
    check_unchanged_record(rs, in, r.nrecords++, rec.id);
    r.recid = rec.id;
    r.held = find_animal(rs, rec.id) != 0;
    if (r.held) place_held_record(rs, in, rec);
  }
  // The record stays held after a match, so a second call with the same ID would count it again.
  if (!r.held || r.recid != id) return false;
  ++r.nmatch;
  return true;
}

void finish_rematch(RunState& rs, LineReader& in, GenotypeRematch& r) {
  std::string_view line;
  while (!r.at_end) {
    if (!in.next(line)) {
      check_unchanged_end(rs, in, r.nrecords);
      r.at_end = true;
      break;
    }
    check_unchanged_record(rs, in, r.nrecords++, parse_genotype_fields(in, line).id);
  }
}

}  // namespace segfill
