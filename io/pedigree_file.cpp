/*
 * Reads the pedigree in two passes: count_pedigree sets maxped, then read_pedigree fills the
 * animal tables and the ID hash. The second pass does not rewind, so it relies on the reader being
 * back at the start, where count_pedigree leaves it. Animals are numbered from 1 in record order,
 * and hashped leads from an ID's hash slot to that number. The two log functions print what has
 * been derived from the tables by then.
 */
#include "io/pedigree_file.hpp"

#include <string>

#include "core/run_error.hpp"
#include "data/pedigree.hpp"

namespace segfill {

namespace {

constexpr int32_t kPedigreeLinesShown = 10;
constexpr const char* kFile = "pedigree.file";

struct PedigreeRecord {
  std::string sex;
  int32_t id = 0, sire = 0, dam = 0, birth = 0;
};

// A record that the file's end cuts short also returns false, so neither pass counts it.
bool read_pedigree_record(FreeReader& in, PedigreeRecord& r) {
  return in.read({as_text(r.sex, 1, "sex code"), as_int(r.id, "animal ID"),
                  as_int(r.sire, "sire ID"), as_int(r.dam, "dam ID"),
                  as_int(r.birth, "birth date")});
}

// What is odd, but usable, in one record as read: its layout, its sex code and its date.
void note_record_warnings(RunState& rs, const FreeReader& in, const PedigreeRecord& r) {
  // These findings are only noted; the record is stored all the same.
  Warnings& w = rs.warnings;
  const long line = in.first_line();
  if (in.last_line() != line)
    w.note(WarningKind::continued_record, kFile, line,
           "the record of animal " + std::to_string(r.id) + " ends on line " +
               std::to_string(in.last_line()));
  if (r.sex != "F" && r.sex != "M")
    w.note(WarningKind::sex_code, kFile, line,
           "animal " + std::to_string(r.id) + ", sex code '" + r.sex + "'");
  if (!is_calendar_date(r.birth))
    w.note(WarningKind::birth_date, kFile, line,
           "animal " + std::to_string(r.id) + ", birth date " + std::to_string(r.birth));
}

}  // namespace

void count_pedigree(RunState& rs, LineReader& in, OutFile& log) {
  Animals& an = rs.an;
  write_free(log, {kMissing, " missing genotype code"});
  in.rewind();
  FreeReader ped(in);
  PedigreeRecord r;
  an.maxped = 0;
  while (read_pedigree_record(ped, r)) ++an.maxped;
  if (an.maxped == 0) rs.warnings.note_file(WarningKind::empty_pedigree);
  in.rewind();
  write_free(log, {});
  write_free(log, {an.maxped, " animals in pedigree.file (maxped)"});
}

void read_pedigree(RunState& rs, LineReader& in) {
  Animals& an = rs.an;
  NHASH(0, HashMode::clear, an.idhash, an.hashsize, an.hashcount);
  an.nped = 0;
  FreeReader ped(in);
  PedigreeRecord r;
  while (read_pedigree_record(ped, r)) {
    note_record_warnings(rs, ped, r);
    // Checked before nped grows, so that no animal number goes beyond maxped.
    if (an.nped == an.maxped)
      refuse({"pedigree.file", in.line_no()},
             "more records than the " + std::to_string(an.maxped) + " counted at start-up");
    const int32_t a = ++an.nped;
    an.sex(a) = r.sex.empty() ? ' ' : r.sex.front();
    // The parents are stored as IDs at this point, not as animal numbers, since a parent's own
    // record may come later in the file.
    an.parents(1, a) = r.sire >= 1 ? r.sire : 0;
    an.parents(2, a) = r.dam >= 1 ? r.dam : 0;
    if (r.birth >= rs.today) rs.today = r.birth;
    if (r.birth < kBaseDate) ++rs.nold;
    an.animid(a) = r.id;
    an.birth(a) = r.birth;
    // hashcount keeps pace with nped only while every ID is new. If the third record repeats the
    // first one's ID, nped is 3 but hashcount stays at 2.
    const int32_t slot = NHASH(r.id, HashMode::insert, an.idhash, an.hashsize, an.hashcount);
    an.pedline(a) = ped.first_line();
    // An ID stored before, or ID 0 (never stored), leaves the count behind.
    if (an.hashcount != an.nped) {
      const std::string id = std::to_string(r.id);
      stop_data_error_at({kFile, ped.first_line(), "animal " + id},
                         r.id == 0 ? "animal IDs must not be 0"
                                   : "animal " + id + " has a record on line " +
                                         std::to_string(an.pedline(an.hashped(slot))) + " too",
                         {{"Duplicate IDs in pedigree.file !"}});
    }
    // Set only after the duplicate check, because until then the slot still holds the earlier
    // animal, whose pedline gives the line named in the message.
    an.hashped(slot) = a;
  }
  // The end of the file inside a record: the record is not read.
  if (ped.values_read() > 0)
    rs.warnings.note(
        WarningKind::cut_record, kFile, ped.first_line(),
        "the file ends after " + std::to_string(ped.values_read()) + " of the record's 5 values");
}

void write_frequency_dates(const RunState& rs, OutFile& log) {
  write_free(log, {});
  write_free(log, {"latest birthday in pedigree.file (today)     = ", rs.today});
  write_free(log, {"current frequency includes animals born after  ", rs.curdate});
  write_free(log, {"   base frequency includes animals born before ", rs.basedate});
}

// Uses the parents entries as indexes into animid, so it must run after the IDs that read_pedigree
// stored there have been replaced by animal numbers. A parent entry of 0 reads animid(0).
void write_pedigree_lines(const RunState& rs, OutFile& log) {
  const Animals& an = rs.an;
  write_free(log, {});
  write_free(log, {"     animal       sire         dam"});
  for (int32_t a = 1; a <= an.nped && a <= kPedigreeLinesShown; ++a)
    write_free(log, {an.animid(a), an.animid(an.parents(1, a)), an.animid(an.parents(2, a))});
}

}  // namespace segfill
