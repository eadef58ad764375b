#pragma once
// genotypes.txt records: their fields, their refusals, and their digits placed in locus order.
//
// A record is one line, fixed columns (3I10,1X, then I1 per marker): animal ID, chip and marker
// count in three 10-column fields, one column skipped, then one digit per marker of the chip in
// the chip's marker order. Digits 0, 1, 2 are copies of the second allele; 3..9 are missing.
#include <string_view>

#include "core/run_error.hpp"
#include "data/run_state.hpp"

namespace segfill {

inline constexpr long kFirstDigitColumn = 32;

struct GenotypeRecord {
  int32_t id = 0, chip = 0, len = 0;
  std::string_view digits;  // the line from the first digit column on; may hold more than len
};

// The three fields of a line; a field that is not a 32-bit integer ends the run (text layer).
GenotypeRecord parse_genotype_fields(const LineReader& in, std::string_view line);

struct Placement {
  int32_t observed = 0;  // markers with digit 0, 1 or 2
  long bad_at = -1;      // 0-based marker whose character is not a digit; -1 when there is none
};

// outgeno[0..nloci) := missing, then the digit of marker k (k = 0..len-1) goes to locus
// chipcol[k] (1-based), digits above 2 as missing; scratch is working space for len codes.
// The caller has checked that digits holds len characters and chipcol len loci. On
// a bad character outgeno is left part-written.
Placement place_genotypes(const GenotypeRecord& rec, const int32_t* chipcol, int8_t* scratch,
                          int8_t* outgeno, long nloci);

// Read and scatter of one record whose animal is in the pedigree: refuses a chip outside
// 1..nchip, a marker count other than the chip's, a line that ends before its last digit or a
// blank or other character in place of a digit; then places the digits in rs.loc.outgeno.
// Returns the observed markers.
int32_t place_record(RunState& rs, const LineReader& in, const GenotypeRecord& rec);

// A record whose animal is not in the pedigree is skipped, but a character that is no number in
// its digits is a malformed record all the same (text-layer error).
void check_digit_characters(const LineReader& in, const GenotypeRecord& rec, long nloci);

// The count of genotypes.txt (ngen), the ID of every record (an.genid) and the log line;
// refuses IDs that are not in ascending order.
void count_genotype_records(RunState& rs, LineReader& in, OutFile& log);

// Every later pass holds genotypes.txt to what start-up read: record k (0-based) of the pass, the
// line the reader handed out last, must carry an.genid[k]; a pass that reaches the end of the
// file after k records must have read ngen. Otherwise the file changed during the run (status 1).
void check_unchanged_record(const RunState& rs, const LineReader& in, long k, int32_t id);
void check_unchanged_end(const RunState& rs, const LineReader& in, long k);
// A refusal met while the file changes under the pass (a record cut where the change reached
// it) is the change's: refuses with the changed-file message when the file changed since
// start-up opened it, and returns otherwise.
void check_unchanged_file(const LineReader& in);
// Whether a stop is one of these refusals of a changed file.
bool is_changed_file_stop(const RunError& e);

}  // namespace segfill
