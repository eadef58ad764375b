#pragma once
// The text record layer: every line the program reads or writes goes through here.
//
// Writing: OutFile (a named file in the current directory, or standard output) takes whole lines.
// Free-form lines are built by write_free(); fixed-column lines by the Fixed builder, whose calls
// mirror edit codes: I(w, v) is Iw, F(w, d, v) is Fw.d, X(n) is nX, digits() is a run of I1.
//
// Reading: LineReader hands out lines with buffered reads; FreeReader reads free-form values across
// lines; parse_field() and parse_real_field() read fixed-column Iw and Fw.d fields.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace segfill {

bool file_exists(const std::string& name);

// The name under which an output is written until the run puts it in place: in the same folder,
// ".segfill-partial." before the file's own name.
std::string partial_name(std::string_view name);
// While the outputs are put in place, the second name of an output's earlier file:
// ".segfill-earlier." before the file's own name.
std::string earlier_name(std::string_view name);
// Removes the temporaries of an output that an earlier run left behind (a run killed from
// outside).
void remove_partial(std::string_view name);

// An output file, all or nothing. Opening creates the file's temporary (partial_name) beside it
// and leaves the file of that name as it is; the lines go to the temporary. finish() writes and
// flushes everything to the disk, close() then renames the temporary over the file, so the file
// changes only when the run has written all of it; discard() (also the destructor, for a file
// that was not closed) removes the temporary and leaves the file as it was. Until then the
// temporary's name is registered for the stop signals' handler (core/stop_signals.hpp), which
// removes it should the user end the run.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  void open(std::string name);
  void attach_stdout();
  bool is_open() const { return open_; }
  const std::string& name() const { return name_; }

  void write_line(std::string_view line);
  // Hands the buffered lines to the system (standard output: also the log's progress).
  void flush();
  // Writes every line through to the disk and closes the temporary; a fatal error names the file.
  void finish();
  // finish(), then renames the temporary over the file; standard output is only flushed.
  void close();
  // For a set of files that go in place together: put_in_place() renames as close() does but
  // keeps the earlier file under earlier_name() (a hard link), until forget_earlier() drops it or
  // restore_earlier() puts it back (or removes the new file where there was none before).
  void put_in_place();
  void forget_earlier() noexcept;
  void restore_earlier() noexcept;
  // Closes and removes the temporary, if any; never throws.
  void discard() noexcept;

  // An output in memory, for a thread formatting records: open when `like` is (so writers that
  // skip a closed file skip it too), its lines kept until taken by write_lines of the real file.
  void capture_like(const OutFile& like);
  // Whole lines formatted elsewhere (each ending in a newline), after the lines written so far.
  void write_lines(std::string_view text);
  // The lines a capture holds; empty after take.
  std::string& captured() { return buf_; }

 private:
  [[noreturn]] void fail_write(int err) const;
  std::string name_;
  std::string partial_;        // the temporary's name; empty once in place or discarded
  int slot_ = -1;              // partial_ in the stop signals' registry
  std::string earlier_;        // earlier_name(name_), once put_in_place() has begun
  bool in_place_ = false;      // put in place, its earlier file not yet forgotten
  bool had_earlier_ = false;   // a file of its name stood there before
  bool kept_earlier_ = false;  // and is kept under earlier_name()
  std::FILE* fp_ = nullptr;
  bool open_ = false;
  bool is_stdout_ = false;
  bool capture_ = false;
  std::string buf_;
};

// One item of a free-form line: a text, a 32-bit integer (12 columns) or a 64-bit one (22).
struct FreeItem {
  enum Kind { text, i32, i64 } kind;
  std::string_view s;
  int64_t v = 0;
  FreeItem(const char* t) : kind(text), s(t) {}
  FreeItem(std::string_view t) : kind(text), s(t) {}
  FreeItem(const std::string& t) : kind(text), s(t) {}
  FreeItem(int32_t x) : kind(i32), v(x) {}
  FreeItem(int64_t x) : kind(i64), v(x) {}
};

// Lays out the items of one free-form statement into lines of at most 80 characters.
std::vector<std::string> free_lines(std::initializer_list<FreeItem> items);
void write_free(OutFile& out, std::initializer_list<FreeItem> items);

// A fixed-column line. Blanks of X() are written only when a value follows them, so a line ends
// where its values run out.
class Fixed {
 public:
  // Iw, readable: see append_iw.
  Fixed& I(int w, int64_t v);
  // Iw for a record read back by its columns: a value that fits keeps its w columns even where
  // it touches the field before it; one that does not fit is written as append_iw writes it.
  Fixed& Icol(int w, int64_t v);
  Fixed& I0(int64_t v);
  Fixed& F(int w, int d, double v);
  Fixed& A(std::string_view s);
  Fixed& A(int w, std::string_view s);
  Fixed& X(int n) {
    pending_ += n;
    return *this;
  }
  // A run of I1 fields: one digit per value (values 0..9).
  Fixed& digits(const int8_t* p, long n);
  const std::string& str() const { return s_; }
  void write(OutFile& out) const { out.write_line(s_); }
  void clear() {
    s_.clear();
    pending_ = 0;
  }

 private:
  void settle() {
    if (pending_ > 0) s_.append(static_cast<size_t>(pending_), ' ');
    pending_ = 0;
  }
  std::string s_;
  int pending_ = 0;
};

// Formats of single edit codes, exposed for the writers that build lines by hand.
// Iw: right-aligned in w columns. A value that does not fit, or that fills the field right after
// a character that is not a blank (so that it would run into the field before it), is written
// as one blank and its digits instead, so that every value can be read back.
void append_iw(std::string& s, int w, int64_t v);
void append_fwd(std::string& s, int w, int d, double v);

// Reads a named file line by line with large buffered reads. Lines are handed out without their
// newline (and without a carriage return before it).
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  void open(std::string name);
  bool is_open() const { return fp_ != nullptr; }
  // Lines that hold nothing but blanks are passed over (their numbers still count).
  void skip_blank_lines(bool on) { skip_blank_ = on; }
  const std::string& name() const { return name_; }
  // The next line, or false at the end of the file. The view lives until the next call. A UTF-8
  // byte-order mark at the start of the file is not part of its first line.
  bool next(std::string_view& line);
  void rewind();
  // 1-based number of the line handed out last.
  long line_no() const { return line_no_; }
  // Whether the file's size or time of change differs from what they were at the opening.
  bool changed_since_open() const;

  [[noreturn]] void fail(std::string_view what) const;
  [[noreturn]] void fail_end_of_file() const;

 private:
  bool fill();
  bool next_line(std::string_view& line);
  std::string name_;
  std::FILE* fp_ = nullptr;
  std::vector<char> buf_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  long line_no_ = 0;
  bool skip_blank_ = false;
  int64_t size_at_open_ = -1, mtime_at_open_ = -1;  // nanoseconds
};

// Where a free-form value goes; name (when given) is what a message calls the value.
struct FreeTarget {
  enum Kind { i32, i64, f32, text } kind;
  void* p;
  int len = 0;  // text items: the item's length
  const char* name = nullptr;
};
inline FreeTarget as_int(int32_t& x, const char* name = nullptr) {
  return {FreeTarget::i32, &x, 0, name};
}
inline FreeTarget as_int64(int64_t& x, const char* name = nullptr) {
  return {FreeTarget::i64, &x, 0, name};
}
inline FreeTarget as_real(float& x, const char* name = nullptr) {
  return {FreeTarget::f32, &x, 0, name};
}
// A text item of len characters: the value cut to len (no padding is kept in the string).
inline FreeTarget as_text(std::string& x, int len, const char* name = nullptr) {
  return {FreeTarget::text, &x, len, name};
}

// The bytes of s as a message shows them: printable ASCII as it is, every other byte (NUL
// included) as \xHH, so that a message is never cut or garbled by what it echoes.
std::string printable(std::string_view s);

// Free-form values taken one at a time, across as many lines as a record needs. A record starts
// on the next line; the rest of the last line touched is dropped when the next record starts.
// For records whose length is one of their own values.
class FreeValues {
 public:
  explicit FreeValues(LineReader& in) : in_(in) {}
  // A new record: its values start on the next line. count and noun (when given) describe it
  // for a conversion error met on a later line than its first value's ("line 1 holds 9 of the
  // 10 option values; the 10th (listout), read from line 2, ...").
  void start_record(int count = 0, std::string_view noun = "values of its record") {
    line_ = {};
    pos_ = 0;
    count_ = count;
    noun_ = noun;
    values_read_ = 0;
    values_on_first_ = 0;
    first_line_ = last_line_ = 0;
  }
  // The next value, or false at the end of the file. A value in quotes may hold blanks.
  bool next(std::string_view& tok);
  // As next(), converted; a value that is no such number is a fatal conversion error.
  bool next_int(int32_t& v);
  bool next_int64(int64_t& v);
  bool next_real(float& v);
  // Sets the target from the next value; false at the end of the file.
  bool next_into(const FreeTarget& t);

  // Of the record so far: the values taken, the line of its first value and of its last.
  int values_read() const { return values_read_; }
  long first_line() const { return first_line_; }
  long last_line() const { return last_line_; }

 private:
  bool scan(std::string_view& tok);
  template <class T, class Parse>
  bool next_number(T& v, Parse parse, const char* what);
  [[noreturn]] void fail_value(std::string_view tok, const char* what) const;
  LineReader& in_;
  std::string_view line_;
  size_t pos_ = 0;
  int count_ = 0;
  std::string_view noun_;
  const char* name_ = nullptr;  // of the value being read, when its target names it
  int values_read_ = 0, values_on_first_ = 0;
  long first_line_ = 0, last_line_ = 0;
};

// Free-form reading: each read starts on the next line, takes as many lines as it needs, and drops
// the rest of the last line it touched.
class FreeReader {
 public:
  explicit FreeReader(LineReader& in) : in_(in) {}
  // False when the file ends before every item has a value (the items read so far are set).
  // noun names the values in a conversion error met on a later line than the record's first
  // ("line 1 holds 9 of the 10 option values; the 10th (listout), read from line 2, ...").
  bool read(std::initializer_list<FreeTarget> items,
            std::string_view noun = "values of its record");
  // As read(), but the end of the file is a fatal error.
  void read_all(std::initializer_list<FreeTarget> items,
                std::string_view noun = "values of its record");
  // A read with no items: skips one line; false at the end of the file.
  bool skip_line();

  // Of the last read: the values it took, the line of its first value and of its last.
  int values_read() const { return values_read_; }
  long first_line() const { return first_line_; }
  long last_line() const { return last_line_; }

 private:
  LineReader& in_;
  int values_read_ = 0;
  long first_line_ = 0, last_line_ = 0;
};

// A fixed-column integer field of w columns from 1-based column col: blanks are ignored, an
// all-blank field (also past the end of the line) reads as 0; nullopt when it is not a number.
std::optional<int64_t> parse_field(std::string_view line, long col, int w);
// A fixed-column Fw.d field: blanks are ignored and an all-blank field reads as 0; a value with a
// decimal point keeps it, one without gets d decimals counted from its right; an exponent (E or
// D, or a sign straight after the digits) may follow. nullopt when it is not such a number.
std::optional<double> parse_real_field(std::string_view line, long col, int w, int d);
// The same fields read from the line that in handed out last: a field that is no such number
// (an integer outside the 32-bit range included) is the text layer's conversion error, naming
// the field and its columns.
int32_t int32_field(const LineReader& in, std::string_view line, long col, int w,
                    std::string_view name);
double real_field(const LineReader& in, std::string_view line, long col, int w, int d,
                  std::string_view name);

// Integer and real conversion of one free-form value; nullopt when it is not such a number.
std::optional<int64_t> parse_integer(std::string_view tok);
std::optional<float> parse_real(std::string_view tok);

}  // namespace segfill
