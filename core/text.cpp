#include "core/text.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/run_error.hpp"

namespace segfill {

namespace {
constexpr size_t kLineWidth = 80;
constexpr size_t kTextPiece = 79;
constexpr size_t kWriteBuffer = size_t{1} << 20;
constexpr size_t kReadBuffer = size_t{1} << 20;
constexpr size_t kMinReadBuffer = size_t{1} << 12;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
}  // namespace

bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// OutFile

OutFile::~OutFile() {
  if (fp_ != nullptr && !buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), fp_);
  if (fp_ != nullptr && !is_stdout_)
    std::fclose(fp_);
  else if (fp_ != nullptr)
    std::fflush(fp_);
}

void OutFile::open(std::string name) {
  name_ = std::move(name);
  // Append mode creates a missing file and leaves an existing one as it is.
  std::FILE* fp = std::fopen(name_.c_str(), "ab");
  if (fp == nullptr) stop_fatal("segfill: cannot open file " + name_ + ": " + std::strerror(errno));
  std::fclose(fp);
  open_ = true;
}

void OutFile::attach_stdout() {
  name_ = "standard output";
  fp_ = stdout;
  is_stdout_ = true;
  open_ = true;
}

void OutFile::start_writing() {
  fp_ = std::fopen(name_.c_str(), "wb");
  if (fp_ == nullptr)
    stop_fatal("segfill: cannot write file " + name_ + ": " + std::strerror(errno));
}

void OutFile::write_line(std::string_view line) {
  if (!open_) return;
  if (fp_ == nullptr && !capture_) start_writing();
  buf_.append(line);
  buf_.push_back('\n');
  if (buf_.size() >= kWriteBuffer && !capture_) flush();
}

void OutFile::capture_like(const OutFile& like) {
  name_ = like.name_;
  open_ = like.open_;
  capture_ = true;
  buf_.clear();
}

void OutFile::write_lines(std::string_view text) {
  if (!open_ || text.empty()) return;
  if (fp_ == nullptr && !capture_) start_writing();
  if (capture_ || buf_.size() + text.size() < kWriteBuffer) {
    buf_.append(text);
    return;
  }
  // A long block goes straight out after what is buffered.
  flush();
  if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
    stop_fatal("segfill: cannot write file " + name_ + ": " + std::strerror(errno));
}

void OutFile::flush() {
  if (fp_ == nullptr) return;
  bool ok = buf_.empty() || std::fwrite(buf_.data(), 1, buf_.size(), fp_) == buf_.size();
  buf_.clear();
  ok = std::fflush(fp_) == 0 && ok;
  if (!ok) stop_fatal("segfill: cannot write file " + name_ + ": " + std::strerror(errno));
}

void OutFile::close() {
  flush();
  std::FILE* fp = std::exchange(fp_, nullptr);
  open_ = false;
  // A full disk may show only when the last buffer reaches it, at the close.
  if (fp != nullptr && !is_stdout_ && std::fclose(fp) != 0)
    stop_fatal("segfill: cannot write file " + name_ + ": " + std::strerror(errno));
}

// ---------------------------------------------------------------------------------------------
// Free-form writing

std::vector<std::string> free_lines(std::initializer_list<FreeItem> items) {
  std::vector<std::string> lines;
  std::string cur;
  bool after_number = false;
  for (const FreeItem& item : items) {
    if (item.kind != FreeItem::text) {
      const size_t w = item.kind == FreeItem::i32 ? 12 : 22;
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
      if (!cur.empty()) lines.push_back(std::exchange(cur, {}));
      while (t.size() > kTextPiece) {
        lines.push_back(" " + std::string(t.substr(0, kTextPiece)));
        t.remove_prefix(kTextPiece);
      }
      cur = " " + std::string(t);
    }
    after_number = false;
  }
  if (!cur.empty() || lines.empty()) lines.push_back(cur.empty() ? std::string(" ") : cur);
  return lines;
}

void write_free(OutFile& out, std::initializer_list<FreeItem> items) {
  for (const std::string& line : free_lines(items)) out.write_line(line);
}

// ---------------------------------------------------------------------------------------------
// Fixed-column writing

void append_iw(std::string& s, int w, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int n = static_cast<int>(r.ptr - buf);
  if (n > w) {
    s.append(static_cast<size_t>(w), '*');
    return;
  }
  s.append(static_cast<size_t>(w - n), ' ');
  s.append(buf, static_cast<size_t>(n));
}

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
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  std::string dropped;
  if (static_cast<int>(t.size()) > w) {
    // The 0 before the decimal point is optional when the field is too narrow for it.
    if (t.starts_with("0.")) {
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
  append_iw(s_, w, v);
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
  if (t.size() >= n) {
    s_.append(t.substr(0, n));
  } else {
    s_.append(n - t.size(), ' ');
    s_.append(t);
  }
  return *this;
}

Fixed& Fixed::digits(const int8_t* p, long n) {
  if (n <= 0) return *this;
  settle();
  const size_t at = s_.size();
  s_.resize(at + static_cast<size_t>(n));
  char* out = s_.data() + at;
  for (long i = 0; i < n; ++i) {
    const int v = p[i];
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
  // A small file gets a buffer of its size; fill() doubles it should the file grow.
  struct stat st;
  const size_t size = ::fstat(::fileno(fp_), &st) == 0 && st.st_size >= 0
                          ? static_cast<size_t>(st.st_size) + 1
                          : kReadBuffer;
  buf_.resize(std::clamp(size, kMinReadBuffer, kReadBuffer));
  begin_ = end_ = 0;
  eof_ = false;
  line_no_ = 0;
}

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  const size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, fp_);
  if (got == 0) {
    if (std::ferror(fp_)) fail("read error");
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  size_t scanned = begin_;
  for (;;) {
    const char* start = buf_.data() + scanned;
    const void* nl = std::memchr(start, '\n', end_ - scanned);
    if (nl != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(nl) - buf_.data());
      size_t len = at - begin_;
      if (len > 0 && buf_[begin_ + len - 1] == '\r') --len;
      line = std::string_view(buf_.data() + begin_, len);
      begin_ = at + 1;
      ++line_no_;
      return true;
    }
    const size_t done = end_ - begin_;
    if (!fill()) break;
    scanned = begin_ + done;
  }
  if (begin_ == end_) return false;
  // A last line without its newline.
  size_t len = end_ - begin_;
  if (buf_[begin_ + len - 1] == '\r') --len;
  line = std::string_view(buf_.data() + begin_, len);
  begin_ = end_;
  ++line_no_;
  return true;
}

void LineReader::rewind() {
  std::rewind(fp_);
  begin_ = end_ = 0;
  eof_ = false;
  line_no_ = 0;
}

void LineReader::fail(std::string_view what) const {
  stop_fatal("segfill: " + std::string(what) + " in file " + name_ + ", line " +
             std::to_string(line_no_));
}

void LineReader::fail_end_of_file() const {
  stop_fatal("segfill: unexpected end of file " + name_ + " after line " +
             std::to_string(line_no_));
}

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
  for (size_t i = 0; i < tok.size(); ++i) buf[i] = (tok[i] == 'd' || tok[i] == 'D') ? 'e' : tok[i];
  float v = 0;
  auto r = std::from_chars(buf, buf + tok.size(), v);
  if (r.ec != std::errc() || r.ptr != buf + tok.size()) return std::nullopt;
  return v;
}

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
    text.push_back('e');
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    const size_t digits_from = i;
    for (; i < s.size() && digit(s[i]); ++i) text.push_back(s[i]);
    if (i != s.size() || i == digits_from) return std::nullopt;
  }
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

namespace {
std::string field_columns(std::string_view name, long col, int w) {
  return "the " + std::string(name) + " field (columns " + std::to_string(col) + "-" +
         std::to_string(col + w - 1) + ")";
}
}  // namespace

int32_t int32_field(const LineReader& in, std::string_view line, long col, int w,
                    std::string_view name) {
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
  for (;;) {
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) break;
    if (!in_.next(line_)) return false;
    pos_ = 0;
  }
  const char q = line_[pos_];
  if (q == '\'' || q == '"') {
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

template <class T, class Parse>
bool FreeValues::next_number(T& v, Parse parse, const char* what) {
  std::string_view tok;
  if (!next(tok)) return false;
  const auto parsed = parse(tok);
  if (!parsed) in_.fail("'" + std::string(tok) + "' is not " + what);
  v = *parsed;
  return true;
}

bool FreeValues::next_int64(int64_t& v) { return next_number(v, parse_integer, "an integer"); }
bool FreeValues::next_int(int32_t& v) { return next_number(v, parse_int32, "a 32-bit integer"); }
bool FreeValues::next_real(float& v) { return next_number(v, parse_real, "a number"); }

bool FreeValues::next_into(const FreeTarget& t) {
  switch (t.kind) {
    case FreeTarget::i32:
      return next_int(*static_cast<int32_t*>(t.p));
    case FreeTarget::i64:
      return next_int64(*static_cast<int64_t*>(t.p));
    case FreeTarget::f32:
      return next_real(*static_cast<float*>(t.p));
    case FreeTarget::text: {
      std::string_view tok;
      if (!next(tok)) return false;
      *static_cast<std::string*>(t.p) = std::string(tok.substr(0, static_cast<size_t>(t.len)));
      return true;
    }
  }
  return false;
}

bool FreeReader::read(std::initializer_list<FreeTarget> items) {
  if (items.size() == 0) return skip_line();
  FreeValues values(in_);
  for (const FreeTarget& t : items)
    if (!values.next_into(t)) return false;
  return true;
}

void FreeReader::read_all(std::initializer_list<FreeTarget> items) {
  if (!read(items)) in_.fail_end_of_file();
}

}  // namespace segfill
