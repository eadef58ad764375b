/*
 * Builds the RunError for each kind of stop and throws it, and turns a caught one back into text.
 * Free-form statements are laid out as finished log lines before the throw, so whoever catches the
 * error only has to write them. The refuse functions put the place in front of the message and end
 * as data errors.
 */
#include "core/run_error.hpp"

#include <utility>

namespace segfill {

std::vector<std::string> statement_lines(
    std::initializer_list<std::initializer_list<FreeItem>> statements) {
  std::vector<std::string> lines;
  // Each statement starts a line of its own, and a long one may give several.
  for (const auto& items : statements)
    for (std::string& line : free_lines(items)) lines.push_back(std::move(line));
  return lines;
}

void stop_data_error(std::initializer_list<std::initializer_list<FreeItem>> statements) {
  stop_with_status(kStatusDataError, statements);
}

void stop_with_status(int status,
                      std::initializer_list<std::initializer_list<FreeItem>> statements) {
  throw RunError{StopKind::status, status, {}, statement_lines(statements)};
}

void stop_numeric(int code, std::initializer_list<FreeItem> statement) {
  throw RunError{StopKind::numeric, code, {}, free_lines(statement)};
}

void stop_fatal(std::string message) {
  throw RunError{StopKind::fatal, kStatusTextFatal, std::move(message), {}};
}

namespace {
std::string place_text(const Place& at) {
  std::string s(at.file);
  if (at.line > 0) s += ", line " + std::to_string(at.line);
  if (!at.subject.empty()) s += ", " + at.subject;
  return s;
}
}  // namespace

void refuse(const Place& at, std::string_view what) {
  const std::string place = place_text(at);
  if (!at.subject.empty()) stop_data_error({{place + ":"}, {what}});
  stop_data_error({{place + ": " + std::string(what)}});
}

void refuse(const Place& at, std::string_view what, std::string_view rule) {
  const std::string place = place_text(at);
  if (!at.subject.empty()) stop_data_error({{place + ":"}, {what}, {rule}});
  stop_data_error({{place + ": " + std::string(what)}, {rule}});
}

void refuse_field(const Place& at, std::string_view field, std::string_view expected,
                  std::string_view found) {
  refuse(at, "field " + std::string(field) + ": expected " + std::string(expected) + ", found " +
                 std::string(found));
}

void write_stop_lines(OutFile& log, const RunError& e) {
  for (const std::string& line : e.log_lines) log.write_line(line);
}

std::string stop_reason(const RunError& e) {
  if (e.kind == StopKind::fatal) return e.message;
  std::string joined;
  for (const std::string& line : e.log_lines) joined += " " + line;
  std::string s = "segfill:";
  // A blank is copied only if the text so far doesn't end in one, so column padding shrinks to
  // single blanks: " a   b" gives "segfill: a b".
  for (const char c : joined)
    if (c != ' ' || s.back() != ' ') s.push_back(c);
  while (s.back() == ' ') s.pop_back();
  // Nothing was added, so the status stands in for the missing reason.
  if (s == "segfill:") s += " the run stopped with status " + std::to_string(e.status);
  return s;
}

}  // namespace segfill
