#pragma once
// The one way a run stops early. Phases throw a RunError; only the driver's entry point prints it,
// flushes every file and exits with its status, so no phase and no worker thread ever exits.

#include <string>

namespace segfill {

enum class StopKind {
  // The message (already written to the run log by the thrower, or none) and the status.
  status,
  // The status is also written on a line of standard error (the numeric stops 41 and 261).
  numeric,
  // A fatal error of the text layer or of memory: the message goes to standard error.
  fatal,
};

// Exit statuses of a run.
inline constexpr int kStatusDataError = 1;  // bad data or options that stop the run
inline constexpr int kStatusTextFatal = 2;  // text layer: unexpected end of file, bad number, I/O

struct RunError {
  StopKind kind;
  int status;
  std::string message;  // for StopKind::fatal only
};

// A data error: its log lines have been written; the run ends with status 1.
[[noreturn]] inline void stop_data_error() {
  throw RunError{StopKind::status, kStatusDataError, {}};
}
[[noreturn]] inline void stop_with_status(int status) {
  throw RunError{StopKind::status, status, {}};
}
[[noreturn]] inline void stop_numeric(int code) { throw RunError{StopKind::numeric, code, {}}; }
[[noreturn]] inline void stop_fatal(std::string message) {
  throw RunError{StopKind::fatal, kStatusTextFatal, std::move(message)};
}

}  // namespace segfill
