#pragma once
// Input that the run can use but that is seldom what the user meant: each kind is counted, and
// one line per kind goes to standard error, with the count and where the first case stands (or,
// for an input that holds nothing to work on, what it lacks). The run log and the outputs are
// never touched, so a file with such faults gives the results it always gave.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace segfill {

enum class WarningKind {
  empty_pedigree,    // a pedigree.file without records (the file as a whole: no count, no line)
  empty_genotypes,   // a genotypes.txt without records (the same)
  parent_sex,        // a sire recorded as female or a dam as male
  sex_code,          // a sex code other than F and M
  birth_date,        // a birth date that is not a calendar date YYYYMMDD (0 included)
  parent_birth,      // a parent born on or after its progeny
  unknown_parent,    // a parent ID that pedigree.file does not hold
  continued_record,  // a pedigree.file record that goes on over the next line
  cut_record,        // a last pedigree.file record cut short by the end of the file
  snp_order,         // SNP locations out of order within a chromosome
  two_records,       // an animal with two genotypes.txt records
  extra_digits,      // a genotypes.txt line with digits after its marker count
  count_,
};

class Warnings {
 public:
  // One more case of kind; the first one's file, line and what it found are kept.
  void note(WarningKind kind, std::string_view file, long line, std::string_view found);
  // A kind that concerns a file as a whole: its line says what, without a count or a place.
  void note_file(WarningKind kind);
  // The lines of the kinds met since the last report, one per kind, in the order of the kinds.
  std::string report();
  // Writes report() to out.
  void write(std::FILE* out);

 private:
  struct Kind {
    long count = 0, reported = 0;
    std::string first;  // "file, line N: found"
  };
  std::array<Kind, static_cast<size_t>(WarningKind::count_)> kinds_{};
};

}  // namespace segfill
