#pragma once
// The one way a run stops early. Phases throw a RunError carrying the lines the stop writes to
// the run log; only the driver's entry point writes them, flushes every file and exits with the
// status, so no phase and no worker thread ever exits or writes a stop's message itself.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"

namespace segfill {

// Every exit status of a run.
inline constexpr int kStatusNormal = 0;
inline constexpr int kStatusDataError = 1;      // bad data or options that stop the run
inline constexpr int kStatusTextFatal = 2;      // text layer: end of file, bad number, I/O, memory
inline constexpr int kStatusNoOptions = 8;      // segfill.options is missing
inline constexpr int kStatusNoPedigree = 10;    // pedigree.file is missing
inline constexpr int kStatusNoGenotypes = 13;   // genotypes.txt is missing
inline constexpr int kStatusNoMap = 14;         // chromosome.data is missing
inline constexpr int kStatusHashSearch = 41;    // an ID hash search probed every slot
inline constexpr int kStatusLibraryFull = 100;  // a segment needs more than maxhap haplotypes
inline constexpr int kStatusHashLoad = 261;     // the ID hash table passed 90 % of its slots

enum class StopKind {
  // The log lines and the status.
  status,
  // The status is also written on a line of standard error (the numeric stops 41 and 261).
  numeric,
  // A fatal error of the text layer or of memory: the message goes to standard error.
  fatal,
};

struct RunError {
  StopKind kind;
  int status;
  std::string message;                 // StopKind::fatal: the line for standard error
  std::vector<std::string> log_lines;  // laid out for the run log, written before the run ends
  // The line for standard error of the other kinds, without "segfill: ": the statements whole
  // (no 80-column wrapping), behind the place of the stop when one is known.
  std::string reason = {};
};

// The lines of free-form statements, in order.
std::vector<std::string> statement_lines(
    std::initializer_list<std::initializer_list<FreeItem>> statements);

// A data error with the program's own message statements; the run ends with status 1.
[[noreturn]] void stop_data_error(
    std::initializer_list<std::initializer_list<FreeItem>> statements);
[[noreturn]] void stop_with_status(
    int status, std::initializer_list<std::initializer_list<FreeItem>> statements);
[[noreturn]] void stop_numeric(int code, std::initializer_list<FreeItem> statement);
[[noreturn]] void stop_fatal(std::string message);

// Where a refused value stands: a file, its 1-based line (0: the file as a whole) and, for a
// record that names one, its subject ("animal 17").
struct Place {
  std::string_view file;
  long line = 0;
  std::string subject = {};
};

// A data error with the program's own message statements, whose line on standard error also
// names the place and adds what the log line leaves out (detail, may be empty); the run log
// gets the statements alone.
[[noreturn]] void stop_data_error_at(
    const Place& at, std::string_view detail,
    std::initializer_list<std::initializer_list<FreeItem>> statements);

// A data-error refusal: "file, line N: what" on one log line; with a subject, "file, line N,
// subject:" and what on the next line. what says what was expected and what was found.
[[noreturn]] void refuse(const Place& at, std::string_view what);
// As refuse(), with a further line that tells the user what the file must hold.
[[noreturn]] void refuse(const Place& at, std::string_view what, std::string_view rule);

// A refusal of one field of a record: "file, line N: field F: expected E, found V".
[[noreturn]] void refuse_field(const Place& at, std::string_view field, std::string_view expected,
                               std::string_view found);

// Writes the stop's log lines, as the driver does before the run ends.
void write_stop_lines(OutFile& log, const RunError& e);

// The one line for standard error that says why the run stopped: the fatal message, or the
// statements of the stop on one line, their column padding collapsed; bytes that are not
// printable shown escaped.
std::string stop_reason(const RunError& e);

}  // namespace segfill
