/*
 * Writes output files through a temporary that takes the final name only once it is complete, lays
 * out free-form and fixed-column text, and reads lines and values with errors that name the file.
 * An OutFile goes from open() through buffered writes to put_in_place(); then forget_earlier()
 * keeps the new file or restore_earlier() undoes the step, while discard() drops an unfinished
 * one. LineReader hands out views into its own buffer, which the next read may move, and
 * FreeValues cuts its tokens from those views. The parsers report bad input as nullopt; the layers
 * above turn that into a stop_fatal(), which throws.
 */
#include "core/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/run_error.hpp"
#include "core/stop_signals.hpp"

namespace segfill {

namespace {
constexpr size_t kLineWidth = 80;
// With the blank put before it, a piece fills the 80 columns exactly.
constexpr size_t kTextPiece = 79;
constexpr size_t kWriteBuffer = size_t{1} << 20;
constexpr size_t kReadBuffer = size_t{1} << 20;
constexpr size_t kMinReadBuffer = size_t{1} << 12;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
}  // namespace

// Follows symbolic links and is true for a directory as well; a name that stat cannot reach for
// whatever reason counts as absent.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// OutFile

std::string partial_name(std::string_view name) {
  // "out/a.txt" becomes "out/.segfill-partial.a.txt". Staying in the same directory keeps the
  // later rename within one file system, where it can replace the file in one step.
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(name.substr(0, base)) + ".segfill-partial." + std::string(name.substr(base));
}

std::string earlier_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(name.substr(0, base)) + ".segfill-earlier." + std::string(name.substr(base));
}

void remove_partial(std::string_view name) {
  ::unlink(partial_name(name).c_str());
  ::unlink(earlier_name(name).c_str());
}

// Nothing here may throw, so a failed last write to standard output goes unreported; call flush()
// or close() before to learn of it. For a file already put in place discard() finds no stream and
// no temporary name, and leaves the result alone.
OutFile::~OutFile() {
  if (is_stdout_) {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), fp_);
    std::fflush(fp_);
    return;
  }
  discard();
}

void OutFile::open(std::string name) {
  name_ = std::move(name);
  // A name that the rename at the end could not replace fails now, before the run's work.
  struct stat st;
  // stat follows links, so a link to a directory is refused too.
  const bool exists = ::stat(name_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    stop_fatal("segfill: cannot write file " + name_ + ": it is a directory");
  partial_ = partial_name(name_);
  // A temporary left by a killed run is replaced: removed first, so that a link of that name
  // never leads the writes elsewhere.
  remove_partial(name_);
  // Registered before it exists, so that a stop signal never finds it unknown.
  release_temporary(std::exchange(slot_, -1));
  slot_ = register_temporary(partial_);
  // O_EXCL makes the creation fail should the name exist again after its removal above.
  const int fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // The file that replaces an earlier one keeps its permissions.
  if (fd >= 0 && exists && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);
  fp_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (fp_ == nullptr) {
    // Kept before the calls below, which may overwrite errno. The message builds the temporary's
    // name afresh because partial_ is cleared by then.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    partial_.clear();
    release_temporary(std::exchange(slot_, -1));
    stop_fatal("segfill: cannot create file " + partial_name(name_) + " (the temporary of " +
               name_ + "): " + std::strerror(err));
  }
  open_ = true;
}

void OutFile::attach_stdout() {
  name_ = "standard output";
  fp_ = stdout;
  is_stdout_ = true;
  open_ = true;
}

// The error number is passed in because finish() reports a failed sync only after the close, which
// may have changed errno.
void OutFile::fail_write(int err) const {
  if (is_stdout_) stop_fatal("segfill: cannot write file " + name_ + ": " + std::strerror(err));
  stop_fatal("segfill: cannot write file " + name_ + " (its temporary " + partial_name(name_) +
             "): " + std::strerror(err));
}

// Without effect on a file that is not open, so callers need not test for it.
void OutFile::write_line(std::string_view line) {
  if (!open_) return;
  buf_.append(line);
  buf_.push_back('\n');
  // A capture has no stream of its own, so its text stays in the buffer however long it grows.
  if (buf_.size() >= kWriteBuffer && !capture_) flush();
}

// Collects in memory what would go to like. The open state is copied too: if like takes no lines,
// the capture drops them as well and stays empty.
void OutFile::capture_like(const OutFile& like) {
  name_ = like.name_;
  open_ = like.open_;
  capture_ = true;
  buf_.clear();
}

void OutFile::write_lines(std::string_view text) {
  if (!open_ || text.empty()) return;
  // The sum is tested before the append: a block that would bring the buffer to 1 MiB or more is
  // not copied into it but written directly.
  if (capture_ || buf_.size() + text.size() < kWriteBuffer) {
    buf_.append(text);
    return;
  }
  // A long block goes straight out after what is buffered.
  flush();
  if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) fail_write(errno);
}

void OutFile::flush() {
  if (fp_ == nullptr) return;
  // Cleared so that the message never shows an error number left over from an earlier call.
  errno = 0;
  bool ok = buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), fp_) == buf_.size();
  // Emptied even after a failed write, so that no later flush sends the same bytes again.
  buf_.clear();
  // fflush stands first in the condition, so it runs even when the write before it has failed.
  ok = std::fflush(fp_) == 0 && ok;
  if (!ok) fail_write(errno);
}

// Ends the stream but leaves the file under its temporary name. A second call finds fp_ null and
// does nothing.
void OutFile::finish() {
  if (fp_ == nullptr) return;
  flush();
  if (is_stdout_) return;
  // On the disk before the rename, so that a crash never leaves a renamed file cut short.
  const int synced = ::fsync(::fileno(fp_)) == 0 || errno == EINVAL ? 0 : errno;
  // fp_ is null before the close and before a throw, so discard() cannot close the same stream
  // twice.
  std::FILE* fp = std::exchange(fp_, nullptr);
  // A full disk may show only when the last buffer reaches it, at the close.
  const int closed = std::fclose(fp) == 0 ? 0 : errno;
  // Tested only after the close, so the stream is released whichever step failed.
  if (synced != 0) fail_write(synced);
  if (closed != 0) fail_write(closed);
}

// The order matters: the data is complete and on disk, the earlier file has its second name, and
// only then does the rename replace it. Until the rename a failure leaves the earlier file
// untouched. The caller has to follow with forget_earlier() or restore_earlier(), or the second
// name stays behind.
void OutFile::put_in_place() {
  if (is_stdout_ || partial_.empty()) return;
  finish();
  // Named here, so that forget_earlier() and restore_earlier() take no memory.
  earlier_ = earlier_name(name_);
  ::unlink(earlier_.c_str());
  struct stat st;
  // lstat looks at the name itself, so a link whose target is gone still counts as an earlier
  // file; the rename replaces the link, not its target.
  had_earlier_ = ::lstat(name_.c_str(), &st) == 0;
  // A second name of the earlier file, no copy: restore_earlier() can put it back.
  kept_earlier_ = had_earlier_ && ::link(name_.c_str(), earlier_.c_str()) == 0;
  if (std::rename(partial_.c_str(), name_.c_str()) != 0) {
    // Saved because the unlink in forget_earlier() may change errno. partial_ stays set, so
    // discard() still removes the temporary.
    const int err = errno;
    forget_earlier();
    stop_fatal("segfill: cannot put file " + name_ + " in place (renaming " + partial_ +
               "): " + std::strerror(err));
  }
  partial_.clear();
  // A stop signal between the rename and this release finds a name that no longer exists, so its
  // unlink removes nothing.
  release_temporary(std::exchange(slot_, -1));
  in_place_ = true;
  open_ = false;
}

// Makes the new file final: only the second name of the earlier one goes. Afterwards
// restore_earlier() has no effect, since in_place_ is false.
void OutFile::forget_earlier() noexcept {
  if (kept_earlier_) ::unlink(earlier_.c_str());
  kept_earlier_ = false;
  in_place_ = false;
}

// Three cases: an earlier file with a second name is renamed back over the new one; where no file
// stood before, the new one is removed; where one stood but could not be linked, the new file
// stays, as there is nothing to put back.
void OutFile::restore_earlier() noexcept {
  if (!in_place_) return;
  // Should this rename fail too, the earlier file stays under its second name.
  if (kept_earlier_)
    std::rename(earlier_.c_str(), name_.c_str());
  else if (!had_earlier_)
    ::unlink(name_.c_str());
  kept_earlier_ = false;
  in_place_ = false;
}

// Puts the file in place for good, with no way back. For several outputs that must change
// together, call put_in_place() on each first and forget_earlier() after the last.
void OutFile::close() {
  if (is_stdout_) {
    flush();
    return;
  }
  put_in_place();
  forget_earlier();
}

void OutFile::discard() noexcept {
  if (is_stdout_) return;
  if (fp_ != nullptr) std::fclose(std::exchange(fp_, nullptr));
  buf_.clear();
  // Unlinked before the slot is released, so a stop signal in between still knows the name. An
  // empty partial_ means that nothing was created or that the file is already in place.
  if (!partial_.empty()) ::unlink(partial_.c_str());
  partial_.clear();
  release_temporary(std::exchange(slot_, -1));
  open_ = false;
}

// ---------------------------------------------------------------------------------------------
// Free-form writing

std::vector<std::string> free_lines(std::initializer_list<FreeItem> items) {
  // Texts follow each other without a gap; a blank goes before one only at the start of a line or
  // after a number. "a", "b", the 32-bit number 17 and "c" give " ab", then 17 right-aligned in 12
  // columns, then " c".
  std::vector<std::string> lines;
  std::string cur;
  bool after_number = false;
  for (const FreeItem& item : items) {
    if (item.kind != FreeItem::text) {
      // The longest 32-bit value has 11 characters and the longest 64-bit one 20, so a number
      // always keeps a blank before it.
      const size_t w = item.kind == FreeItem::i32 ? 12 : 22;
      // A line of 68 characters still takes a 12-column number, making 80; at 69 the number starts
      // a new line.
      if (!cur.empty() && cur.size() + w > kLineWidth) lines.push_back(std::exchange(cur, {}));
      append_iw(cur, static_cast<int>(w), item.v);
      after_number = true;
      continue;
    }
    std::string_view t = item.s;
    const bool blank = cur.empty() || after_number;
    if (cur.size() + (blank ? 1 : 0) + t.size() <= kLineWidth) {
      if (blank) cur.push_back(' ');
      cur.append(t);
    } else {
      // A text that does not fit starts on a fresh line and is cut only if it is longer than 79.
      // One of 200 characters gives two full lines and leaves 42 in cur, where the next item may
      // follow.
      if (!cur.empty()) lines.push_back(std::exchange(cur, {}));
      while (t.size() > kTextPiece) {
        lines.push_back(" " + std::string(t.substr(0, kTextPiece)));
        t.remove_prefix(kTextPiece);
      }
      cur = " " + std::string(t);
    }
    after_number = false;
  }
  // An empty list still gives one line, a single blank, so the result is never empty.
  if (!cur.empty() || lines.empty()) lines.push_back(cur.empty() ? std::string(" ") : cur);
  return lines;
}

void write_free(OutFile& out, std::initializer_list<FreeItem> items) {
  for (const std::string& line : free_lines(items)) out.write_line(line);
}

// ---------------------------------------------------------------------------------------------
// Fixed-column writing

namespace {
// Iw; keep_columns: a value that fills the field stays in it whatever stands before it.
void append_integer(std::string& s, int w, int64_t v, bool keep_columns) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int n = static_cast<int>(r.ptr - buf);
  // In width 3 behind "ab", 123 gives "ab 123", or "ab123" with keep_columns. 1234 is too wide and
  // gives "ab 1234" in both cases: the line grows rather than lose digits.
  const bool runs_in = n == w && !keep_columns && !s.empty() && s.back() != ' ';
  if (n > w || runs_in) {
    s.push_back(' ');
  } else {
    s.append(static_cast<size_t>(w - n), ' ');
  }
  s.append(buf, static_cast<size_t>(n));
}
}  // namespace

void append_iw(std::string& s, int w, int64_t v) { append_integer(s, w, v, false); }

// Right-aligns v with d decimals in w columns and fills the field with asterisks when it cannot
// fit, so the columns after it never shift.
void append_fwd(std::string& s, int w, int d, double v) {
  if (std::isnan(v) || std::isinf(v)) {
    const std::string_view t = std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
    if (static_cast<int>(t.size()) > w) {
      s.append(static_cast<size_t>(w), '*');
    } else {
      s.append(static_cast<size_t>(w) - t.size(), ' ');
      s.append(t);
    }
    return;
  }
  // The largest double has 309 digits before the point; with sign and point that leaves room for
  // 89 decimals, so d must not exceed that.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  // Owns the shortened negative text. t is only a view of it, so it has to live until the append
  // at the end.
  std::string dropped;
  if (static_cast<int>(t.size()) > w) {
    // The 0 before the decimal point is optional when the field is too narrow for it.
    if (t.starts_with("0.")) {
      // 0.25 with two decimals fits width 3 as ".25", and -0.25 fits width 4 as "-.25"; one column
      // less gives asterisks.
      t.remove_prefix(1);
    } else if (t.starts_with("-0.")) {
      dropped = "-" + std::string(t.substr(2));
      t = dropped;
    }
  }
  if (static_cast<int>(t.size()) > w) {
    s.append(static_cast<size_t>(w), '*');
    return;
  }
  s.append(static_cast<size_t>(w) - t.size(), ' ');
  s.append(t);
}

Fixed& Fixed::I(int w, int64_t v) {
  settle();
  append_integer(s_, w, v, false);
  return *this;
}

// For tables whose columns must line up: a value as wide as its field touches the one before it,
// where I() would put a blank between them and shift the rest.
Fixed& Fixed::Icol(int w, int64_t v) {
  settle();
  append_integer(s_, w, v, true);
  return *this;
}

Fixed& Fixed::I0(int64_t v) {
  settle();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s_.append(buf, static_cast<size_t>(r.ptr - buf));
  return *this;
}

Fixed& Fixed::F(int w, int d, double v) {
  settle();
  append_fwd(s_, w, d, v);
  return *this;
}

Fixed& Fixed::A(std::string_view t) {
  settle();
  s_.append(t);
  return *this;
}

Fixed& Fixed::A(int w, std::string_view t) {
  settle();
  const size_t n = static_cast<size_t>(w);
  // A(4, "ab") gives "  ab" and A(4, "abcdef") gives "abcd": short texts are right-aligned, long
  // ones lose their end.
  if (t.size() >= n) {
    s_.append(t.substr(0, n));
  } else {
    s_.append(n - t.size(), ' ');
    s_.append(t);
  }
  return *this;
}

Fixed& Fixed::digits(const int8_t* p, long n) {
  // Returns before settle(), whereas the A() overloads call it even for an empty text.
  if (n <= 0) return *this;
  settle();
  const size_t at = s_.size();
  s_.resize(at + static_cast<size_t>(n));
  // Taken after the resize, which may move the string's storage.
  char* out = s_.data() + at;
  for (long i = 0; i < n; ++i) {
    const int v = p[i];
    // A value outside 0 to 9 shows as one asterisk, so each entry keeps its single column.
    out[i] = (v >= 0 && v <= 9) ? static_cast<char>('0' + v) : '*';
  }
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Reading

LineReader::~LineReader() {
  if (fp_ != nullptr) std::fclose(fp_);
}

void LineReader::open(std::string name) {
  name_ = std::move(name);
  fp_ = std::fopen(name_.c_str(), "rb");
  if (fp_ == nullptr)
    stop_fatal("segfill: cannot open file " + name_ + ": " + std::strerror(errno));
  struct stat st;
  const bool known = ::fstat(::fileno(fp_), &st) == 0;
  // A directory opens like a file; only its first read would fail.
  if (known && S_ISDIR(st.st_mode)) {
    std::fclose(std::exchange(fp_, nullptr));
    stop_fatal("segfill: cannot read file " + name_ + ": it is a directory");
  }
  // A small file gets a buffer of its size; fill() doubles it should the file grow.
  const size_t size = known && st.st_size >= 0 ? static_cast<size_t>(st.st_size) + 1 : kReadBuffer;
  // The one byte beyond the file's size lets the read that finds the end happen without doubling:
  // a 10000-byte file gets 10001 bytes. Files under 4 KiB get 4 KiB, those of 1 MiB or more get 1
  // MiB.
  buf_.resize(std::clamp(size, kMinReadBuffer, kReadBuffer));
  begin_ = end_ = 0;
  eof_ = false;
  line_no_ = 0;
  if (known) {
    size_at_open_ = st.st_size;
    mtime_at_open_ = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }
}

// Asks the open descriptor, not the name, so a file written in place is noticed while another one
// renamed over the name is not. Answers false when the state cannot be read.
bool LineReader::changed_since_open() const {
  struct stat st;
  if (fp_ == nullptr || ::fstat(::fileno(fp_), &st) != 0) return false;
  return st.st_size != size_at_open_ ||
         int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec != mtime_at_open_;
}

// Moves the unread bytes to the front and reads more behind them. This invalidates every view
// handed out so far and resets begin_, so callers must recompute their positions. Returns false at
// the end of the file.
bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Still full after the move means that one unfinished line fills the whole buffer, so only a
  // longer buffer can complete it.
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  const size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, fp_);
  if (got == 0) {
    if (std::ferror(fp_))
      stop_fatal("segfill: cannot read file " + name_ + " after line " + std::to_string(line_no_) +
                 ": " + std::strerror(errno));
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

// The view is valid only until the next call. Skipped blank lines still count in line_no_, so
// messages give the line an editor shows. The mark goes before the blank test, so a first line
// holding nothing else counts as blank.
bool LineReader::next(std::string_view& line) {
  for (;;) {
    if (!next_line(line)) return false;
    // Files exported by some tools begin with a byte-order mark; it is no part of the data.
    if (line_no_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (!skip_blank_ || line.find_first_not_of(" \t") != std::string_view::npos) return true;
  }
}

bool LineReader::next_line(std::string_view& line) {
  // Where the search for the newline goes on, so that a long line is not searched from its start
  // after each fill().
  size_t scanned = begin_;
  for (;;) {
    const char* start = buf_.data() + scanned;
    const void* nl = std::memchr(start, '\n', end_ - scanned);
    if (nl != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - buf_.data());
      size_t len = at - begin_;
      // Lines ending in CR LF lose the CR as well; one that stands earlier in the line stays.
      if (len > 0 && buf_[begin_ + len - 1] == '\r') --len;
      line = std::string_view(buf_.data() + begin_, len);
      begin_ = at + 1;
      ++line_no_;
      return true;
    }
    const size_t done = end_ - begin_;
    if (!fill()) break;
    // fill() may have moved the line: with begin_ 100 and end_ 4096, done is 3996, and after the
    // move the search resumes at 3996 from the new start.
    scanned = begin_ + done;
  }
  // Nothing stands behind the last newline, so a file that ends in one gives no extra empty line.
  if (begin_ == end_) return false;
  // A last line without its newline.
  size_t len = end_ - begin_;
  if (buf_[begin_ + len - 1] == '\r') --len;
  line = std::string_view(buf_.data() + begin_, len);
  begin_ = end_;
  ++line_no_;
  return true;
}

// Line numbers start over, so a byte-order mark is recognized again. The size and time noted at
// open() stay, and changed_since_open() still compares with the first pass.
void LineReader::rewind() {
  std::rewind(fp_);
  begin_ = end_ = 0;
  eof_ = false;
  line_no_ = 0;
}

// what may quote bytes from the file, hence printable(). The line named is the last one handed
// out.
void LineReader::fail(std::string_view what) const {
  stop_fatal("segfill: " + printable(what) + " in file " + name_ + ", line " +
             std::to_string(line_no_));
}

std::string printable(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    // char may be signed; without the cast a byte from 0x80 up would give a negative index into
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
  return out;
}

void LineReader::fail_end_of_file() const {
  stop_fatal("segfill: unexpected end of file " + name_ + " after line " +
             std::to_string(line_no_));
}

// The whole token must be a number: "+5" gives 5, while "12a", "1.0", an empty token and a value
// beyond 64 bits give nullopt. The plus sign is taken off first because from_chars does not accept
// it.
std::optional<int64_t> parse_integer(std::string_view tok) {
  if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
  if (tok.empty() || tok.front() == '+') return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_real(std::string_view tok) {
  if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
  if (tok.empty() || tok.front() == '+' || tok.size() > 64) return std::nullopt;
  char buf[64];
  // Exponents may be written with D, which from_chars does not know: "1.5D3" is read as 1.5e3. The
  // length test above keeps the copy within buf.
  for (size_t i = 0; i < tok.size(); ++i) buf[i] = (tok[i] == 'd' || tok[i] == 'D') ? 'e' : tok[i];
  float v = 0;
  auto r = std::from_chars(buf, buf + tok.size(), v);
  if (r.ec != std::errc() || r.ptr != buf + tok.size()) return std::nullopt;
  return v;
}

// col counts from 1. Blanks are dropped wherever they stand, so "1 2" reads as 12, and a field
// that is blank or lies beyond the end of the line is 0, not an error.
std::optional<int64_t> parse_field(std::string_view line, long col, int w) {
  char buf[32];
  size_t n = 0;
  const long from = col - 1;
  for (long c = from; c < from + w && c < static_cast<long>(line.size()); ++c) {
    const char ch = line[static_cast<size_t>(c)];
    if (ch == ' ') continue;
    if (n == sizeof buf) return std::nullopt;
    buf[n++] = ch;
  }
  if (n == 0) return 0;
  return parse_integer(std::string_view(buf, n));
}

// Rewrites the field as plain decimal text for from_chars. With d = 2, "1234" reads as 12.34, but
// "1.5" stays 1.5, since a written point overrides d. A blank field is 0.
std::optional<double> parse_real_field(std::string_view line, long col, int w, int d) {
  std::string s;  // the field without its blanks
  const long from = col - 1;
  for (long c = from; c < from + w && c < static_cast<long>(line.size()); ++c)
    if (line[static_cast<size_t>(c)] != ' ') s.push_back(line[static_cast<size_t>(c)]);
  if (s.empty()) return 0.0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  std::string text;
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') text.push_back('-');
    ++i;
  }
  std::string mantissa;
  bool point = false;
  for (; i < s.size() && (digit(s[i]) || (s[i] == '.' && !point)); ++i) {
    point = point || s[i] == '.';
    mantissa.push_back(s[i]);
  }
  if (mantissa.empty() || mantissa == ".") return std::nullopt;
  // Without a decimal point the last d digits are the decimals.
  if (!point) {
    // Zeros in front guarantee a digit before the point: "5" with d = 2 becomes "005", then
    // "0.05".
    if (mantissa.size() <= static_cast<size_t>(d))
      mantissa.insert(0, static_cast<size_t>(d) + 1 - mantissa.size(), '0');
    mantissa.insert(mantissa.size() - static_cast<size_t>(d), ".");
  }
  text += mantissa;
  if (i < s.size()) {
    // An exponent: a letter E or D, or a sign directly after the digits.
    if (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')
      ++i;
    else if (s[i] != '+' && s[i] != '-')
      return std::nullopt;
    // All accepted forms become one: "1.5D2" gives "1.5e2", and "12+3" with d = 0 gives "12.e+3",
    // that is 12000.
    text.push_back('e');
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    const size_t digits_from = i;
    for (; i < s.size() && digit(s[i]); ++i) text.push_back(s[i]);
    // An exponent without digits, as in "1.5E", or anything left behind it refuses the field.
    if (i != s.size() || i == digits_from) return std::nullopt;
  }
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

namespace {
std::string field_columns(std::string_view name, long col, int w) {
  // Both ends are included: column 5 and width 3 give "columns 5-7".
  return "the " + std::string(name) + " field (columns " + std::to_string(col) + "-" +
         std::to_string(col + w - 1) + ")";
}
}  // namespace

int32_t int32_field(const LineReader& in, std::string_view line, long col, int w,
                    std::string_view name) {
  // A blank field passes as 0; a caller that needs a value there has to test for it.
  const auto v = parse_field(line, col, w);
  if (!v || *v < INT32_MIN || *v > INT32_MAX)
    in.fail(field_columns(name, col, w) + " is not a 32-bit integer");
  return static_cast<int32_t>(*v);
}

double real_field(const LineReader& in, std::string_view line, long col, int w, int d,
                  std::string_view name) {
  const auto v = parse_real_field(line, col, w, d);
  if (!v) in.fail(field_columns(name, col, w) + " is not a number");
  return *v;
}

bool FreeReader::skip_line() {
  std::string_view line;
  return in_.next(line);
}

bool FreeValues::next(std::string_view& tok) {
  if (!scan(tok)) return false;
  last_line_ = in_.line_no();
  if (++values_read_ == 1) first_line_ = last_line_;
  if (last_line_ == first_line_) values_on_first_ = values_read_;
  return true;
}

// A run of separators is one gap, so "1,,2" holds two tokens, not an empty one between them. When
// a line is used up the next follows, so a record may span lines. tok points into the reader's
// buffer and must be copied before another line is read.
bool FreeValues::scan(std::string_view& tok) {
  for (;;) {
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) break;
    if (!in_.next(line_)) return false;
    pos_ = 0;
  }
  const char q = line_[pos_];
  if (q == '\'' || q == '"') {
    // Separators inside quotes belong to the text, and a missing closing quote takes the rest of
    // the line. A doubled quote is no escape: 'it''s' gives the two tokens it and s.
    const size_t close = line_.find(q, pos_ + 1);
    const size_t stop = close == std::string_view::npos ? line_.size() : close;
    tok = line_.substr(pos_ + 1, stop - pos_ - 1);
    pos_ = stop == line_.size() ? stop : stop + 1;
    return true;
  }
  size_t stop = pos_;
  while (stop < line_.size() && !is_separator(line_[stop])) ++stop;
  tok = line_.substr(pos_, stop - pos_);
  pos_ = stop;
  return true;
}

namespace {
std::optional<int32_t> parse_int32(std::string_view tok) {
  const auto v = parse_integer(tok);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}
}  // namespace

// False means the end of the file only; a token that does not parse never returns, as fail_value()
// throws. v keeps its old value in both cases.
template <class T, class Parse>
bool FreeValues::next_number(T& v, Parse parse, const char* what) {
  std::string_view tok;
  if (!next(tok)) return false;
  const auto parsed = parse(tok);
  if (!parsed) fail_value(tok, what);
  v = *parsed;
  return true;
}

namespace {
std::string ordinal(int n) {
  const int tens = n % 100;
  const int last = n % 10;
  // 11, 12 and 13 take "th" in every hundred, so 111 gives "111th" but 121 gives "121st".
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : last == 1                ? "st"
                       : last == 2                ? "nd"
                       : last == 3                ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}
}  // namespace

void FreeValues::fail_value(std::string_view tok, const char* what) const {
  const std::string value = "'" + printable(tok) + "'";
  const std::string name = name_ != nullptr ? " (" + std::string(name_) + ")" : "";
  // A value taken from a later line than its record's first: the record was short, and the
  // line that began it is where the user has to look.
  if (count_ > 0 && last_line_ != first_line_)
    stop_fatal("segfill: " + in_.name() + ", line " + std::to_string(first_line_) + " holds " +
               std::to_string(values_on_first_) + " of the " + std::to_string(count_) + " " +
               std::string(noun_) + "; the " + ordinal(values_read_) + name + ", read from line " +
               std::to_string(last_line_) + ", " + value + " is not " + what);
  // The value passes through printable() a second time in fail(), which changes nothing: escaped
  // text is printable already.
  in_.fail(value + name + " is not " + what);
}

bool FreeValues::next_int64(int64_t& v) { return next_number(v, parse_integer, "an integer"); }
bool FreeValues::next_int(int32_t& v) { return next_number(v, parse_int32, "a 32-bit integer"); }
bool FreeValues::next_real(float& v) { return next_number(v, parse_real, "a number"); }

// p must point to an object of the type that kind names, since the casts check nothing. The name
// is set only for the call, so that an error can mention it.
bool FreeValues::next_into(const FreeTarget& t) {
  name_ = t.name;
  bool got = false;
  switch (t.kind) {
    case FreeTarget::i32:
      got = next_int(*static_cast<int32_t*>(t.p));
      break;
    case FreeTarget::i64:
      got = next_int64(*static_cast<int64_t*>(t.p));
      break;
    case FreeTarget::f32:
      got = next_real(*static_cast<float*>(t.p));
      break;
    case FreeTarget::text: {
      std::string_view tok;
      // The token is cut to len characters and copied, since its view does not outlive the next
      // line.
      got = next(tok);
      if (got)
        *static_cast<std::string*>(t.p) = std::string(tok.substr(0, static_cast<size_t>(t.len)));
      break;
    }
  }
  name_ = nullptr;
  return got;
}

bool FreeReader::read(std::initializer_list<FreeTarget> items, std::string_view noun) {
  values_read_ = 0;
  first_line_ = last_line_ = 0;
  // An empty list still uses up one line.
  if (items.size() == 0) return skip_line();
  // A new FreeValues for each record: what is left on the last line used is dropped, and the next
  // record begins on a fresh line.
  FreeValues values(in_);
  values.start_record(static_cast<int>(items.size()), noun);
  bool complete = true;
  for (const FreeTarget& t : items)
    if (!(complete = values.next_into(t))) break;
  // Copied back after an incomplete record too, so the caller can tell an end of file before the
  // first value from one in the middle.
  values_read_ = values.values_read();
  first_line_ = values.first_line();
  last_line_ = values.last_line();
  return complete;
}

void FreeReader::read_all(std::initializer_list<FreeTarget> items, std::string_view noun) {
  if (!read(items, noun)) in_.fail_end_of_file();
}

}  // namespace segfill
