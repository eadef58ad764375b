/*
 * Counts doubtful input by kind and turns the counts into warning lines. note() and note_file()
 * raise counters that report() later compares with what it last reported, and write() sends the
 * resulting text to a stream. One index serves both kWhat and kinds_, so the texts must stay in
 * WarningKind order; a text left out at the end would be a null pointer.
 */
#include "core/warnings.hpp"

#include "core/text.hpp"

namespace segfill {

namespace {

// What a case of each kind is, as the warning line counts it.
constexpr std::array<const char*, static_cast<size_t>(WarningKind::count_)> kWhat = {
    "pedigree.file holds no records (no animal is phased or imputed)",
    "genotypes.txt holds no records (no animal is phased or imputed)",
    "sires recorded as female or dams recorded as male",
    "sex codes other than F and M (neither sex)",
    "birth dates that are not a calendar date YYYYMMDD (0 included)",
    "parents born on or after their progeny",
    "parent IDs that pedigree.file does not hold (read as no parent)",
    "pedigree.file records that go on over the next line (read on, free-form)",
    "last pedigree.file records cut short by the end of the file (not read)",
    "SNP locations lower than the one before on their chromosome",
    "animals with more than one genotypes.txt record (every record is read)",
    "genotypes.txt lines with digits after their marker count (not read)",
};

}  // namespace

void Warnings::note(WarningKind kind, std::string_view file, long line, std::string_view found) {
  Kind& k = kinds_[static_cast<size_t>(kind)];
  // The test sees the count before the increment, so only a kind's first case builds the place
  // text.
  if (k.count++ == 0)
    k.first = std::string(file) + ", line " + std::to_string(line) + ": " + printable(found);
}

void Warnings::note_file(WarningKind kind) { ++kinds_[static_cast<size_t>(kind)].count; }

std::string Warnings::report() {
  std::string s;
  for (size_t i = 0; i < kinds_.size(); ++i) {
    Kind& k = kinds_[i];
    // Counts are running totals: after 3 reported cases and 2 new ones, the next line says 5.
    if (k.count == k.reported) continue;
    // The place is empty only when note_file() made the kind's first count.
    if (k.first.empty())
      s += std::string("segfill: warning: ") + kWhat[i] + "\n";
    else
      s += "segfill: warning: " + std::to_string(k.count) + " " + kWhat[i] + "; the first in " +
           k.first + "\n";
    k.reported = k.count;
  }
  return s;
}

// Uses up the pending warnings through report(), so an immediate second call writes nothing.
void Warnings::write(std::FILE* out) {
  const std::string s = report();
  if (s.empty()) return;
  std::fputs(s.c_str(), out);
  std::fflush(out);
}

}  // namespace segfill
