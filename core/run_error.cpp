/*
 * Turns the pieces of a stop message into a thrown RunError and, once that is caught, into log
 * lines and one line for standard error. The statement-based stops lay the same items out twice:
 * wrapped by free_lines() for the log, and joined with single blanks for the reason. refuse() and
 * refuse_field() build their text around a place and end in stop_data_error(). write_stop_lines()
 * and stop_reason() only read the finished error, so throwing one writes nothing.
 */
#include "core/run_error.hpp"

#include <utility>

namespace segfill {

std::vector<std::string> statement_lines(
    std::initializer_list<std::initializer_list<FreeItem>> statements) {
  std::vector<std::string> lines;
  for (const auto& items : statements)
    for (std::string& line : free_lines(items)) lines.push_back(std::move(line));
  return lines;
}

void stop_data_error(std::initializer_list<std::initializer_list<FreeItem>> statements) {
  stop_with_status(kStatusDataError, statements);
}

namespace {
// One statement as one line: its texts as they are, each number behind a blank; runs of blanks
// collapsed.
void append_statement(std::string& s, std::initializer_list<FreeItem> items) {
  // The items are joined first, so that blanks collapse across their borders too: the text "animal
  // " and the number 17 give "animal  17", which ends up as "animal 17".
  std::string raw;
  for (const FreeItem& item : items) {
    if (item.kind == FreeItem::text)
      raw.append(item.s);
    else
      raw += " " + std::to_string(item.v);
  }
  for (const char c : raw)
    if (c != ' ' || (!s.empty() && s.back() != ' ')) s.push_back(c);
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

std::string statements_text(std::initializer_list<std::initializer_list<FreeItem>> statements) {
  std::string s;
  for (const auto& items : statements) {
    // Should the next statement hold nothing but blanks, append_statement() takes this separator
    // off again.
    if (!s.empty()) s.push_back(' ');
    append_statement(s, items);
  }
  return s;
}
}  // namespace

void stop_with_status(int status,
                      std::initializer_list<std::initializer_list<FreeItem>> statements) {
  throw RunError{
      StopKind::status, status, {}, statement_lines(statements), statements_text(statements)};
}

void stop_numeric(int code, std::initializer_list<FreeItem> statement) {
  std::string reason;
  append_statement(reason, statement);
  throw RunError{StopKind::numeric, code, {}, free_lines(statement), reason};
}

void stop_fatal(std::string message) {
  throw RunError{StopKind::fatal, kStatusTextFatal, std::move(message), {}, {}};
}

namespace {
std::string place_text(const Place& at) {
  std::string s(at.file);
  if (at.line > 0) s += ", line " + std::to_string(at.line);
  if (!at.subject.empty()) s += ", " + at.subject;
  return s;
}
}  // namespace

void stop_data_error_at(const Place& at, std::string_view detail,
                        std::initializer_list<std::initializer_list<FreeItem>> statements) {
  std::string reason = place_text(at) + ": " + statements_text(statements);
  if (!detail.empty()) reason += " (" + std::string(detail) + ")";
  throw RunError{StopKind::status, kStatusDataError, {}, statement_lines(statements), reason};
}

void refuse(const Place& at, std::string_view what) {
  const std::string place = place_text(at);
  // This call throws, so the one-line form below is reached only without a subject.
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
  // The fatal messages raised in core/text.cpp already begin with "segfill: ", so the prefix is
  // added to the other kinds alone.
  if (e.kind == StopKind::fatal) return printable(e.message);
  std::string s = e.reason;
  if (s.empty()) {
    // A stop built by hand: its log lines joined.
    std::string joined;
    for (const std::string& line : e.log_lines) joined += " " + line;
    for (const char c : joined)
      if (c != ' ' || (!s.empty() && s.back() != ' ')) s.push_back(c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  // Reached when neither the reason nor the log lines hold more than blanks, so the user still
  // gets a line.
  if (s.empty()) s = "the run stopped with status " + std::to_string(e.status);
  return "segfill: " + printable(s);
}

}  // namespace segfill
