// The text record layer: free-form line layout, edit codes, and reading.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/run_error.hpp"
#include "core/stop_signals.hpp"
#include "core/text.hpp"

namespace segfill {
namespace {

// Ends each line with a bar, so that line breaks and trailing blanks show up in a single string
// comparison.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "|";
  return s;
}

// A line that starts with text has a blank in column 1, a 32-bit number takes 12 columns and a
// 64-bit one 22, and a text after a number gets one blank before it. With the 58-character text, 1
// + 58 + 12 = 71 columns still fit, but another 12 would make 83, so the 2 moves to a new line. An
// empty list still gives one line holding a blank.
TEST(FreeForm, LaysOutTextsAndNumbersIntoEightyColumnLines) {
  const std::string t58(58, 'a');
  const std::string t87 =
      "Code  ?1 and ?2 indicate  progeny, parents all heterozygous, set from neighbor segments";
  struct Case {
    std::vector<std::string> got;
    std::string want;
  } cases[] = {
      {free_lines({}), " |"},
      {free_lines({"file segfill.options is missing"}), " file segfill.options is missing|"},
      {free_lines({5, " missing genotype code"}), "           5  missing genotype code|"},
      {free_lines({"Step ", 2, "   Haplotype iteration ", 3}),
       " Step            2    Haplotype iteration            3|"},
      // A number that does not fit in the rest of the line starts the next one in column 1.
      {free_lines({t58, 1, 2}), " " + t58 + "           1|           2|"},
      // A text longer than 79 characters is cut into 79-character pieces.
      {free_lines({t87}), " " + t87.substr(0, 79) + "| segments|"},
      {free_lines({int64_t{4001}, " physical length of longest chromosome"}),
       std::string(18, ' ') + "4001  physical length of longest chromosome|"},
      // Text after text gets no blank between them.
      {free_lines({"ab", "cd"}), " abcd|"},
      // Two numbers and a text fill 75 columns; the last number starts a new line.
      {free_lines({3, 4, " marker numbers disagree in chromosome.data, chip ", 2}),
       "           3           4  marker numbers disagree in chromosome.data, chip |"
       "           2|"},
      {free_lines(
           {"Chip lengths differ in genotypes.txt vs chromosome.data: ", 10, 9, "  for chip ", 1}),
       " Chip lengths differ in genotypes.txt vs chromosome.data:           10|"
       "           9   for chip            1|"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(c.got), c.want);
}

// Steps of 7 put text lengths on both sides of the 79-character cut, such as 77 and 84, and the
// numbers between the texts start at many different columns.
TEST(FreeForm, LinesNeverExceedEightyColumns) {
  for (size_t n = 0; n < 200; n += 7) {
    const std::string t(n, 'x');
    for (const auto& line : free_lines({t, 123456, t, int64_t{-5}, t})) EXPECT_LE(line.size(), 80u);
  }
}

TEST(EditCodes, FormatWidthsDecimalsAndOverflow) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Fixed().I(7, 5).I(7, -12).str(), "      5    -12"},
      // A value that does not fit stands apart: one blank, then its digits.
      {Fixed().I(7, 10000000).str(), " 10000000"},
      {Fixed().I(3, -100).str(), " -100"},
      {Fixed().I0(0).X(1).I0(-42).str(), "0 -42"},
      {Fixed().F(9, 6, static_cast<float>(0.01)).str(), " 0.010000"},
      {Fixed().F(10, 5, 700.0f / 13.0f).str(), "  53.84615"},
      {Fixed().F(10, 5, 0.0).str(), "   0.00000"},
      {Fixed().F(6, 5, 0.5).str(), ".50000"},  // no room for the leading 0
      {Fixed().F(7, 5, 0.5).str(), "0.50000"},
      {Fixed().F(7, 5, -0.5).str(), "-.50000"},
      {Fixed().F(5, 5, 12.0).str(), "*****"},
      {Fixed().F(8, 4, std::nan("")).str(), "     NaN"},
      {Fixed().F(12, 5, 30.0f).str(), "    30.00000"},
      {Fixed().A("ab").A(4, "xy").A(1, "xyz").str(), "ab  xyx"},
      // Blanks are written only before a value: a line ends where its values run out.
      {Fixed().I(10, 7).I(2, 1).X(3).str(), "         7 1"},
      {Fixed().X(31).I(3, 2).X(1).A("steps").str(), std::string(31, ' ') + "  2 steps"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  const int8_t d[] = {0, 1, 2, 5, 9};
  EXPECT_EQ(Fixed().X(1).digits(d, 5).str(), " 01259");
}

// Integer fields stay readable: a value that does not fit, or that fills its field right after
// another value, is written as one blank and its digits; every other value keeps its columns.
TEST(EditCodes, IntegerFieldsNeverRunIntoTheFieldBefore) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Fixed().I(9, 123456789).str(), "123456789"},  // fills a field that starts the line
      {Fixed().I(9, 1234567890).str(), " 1234567890"},
      {Fixed().I(9, 123456789).I(9, 987654321).str(), "123456789 987654321"},
      {Fixed().I(9, 12345678).I(9, 98765432).str(), " 12345678 98765432"},
      {Fixed().I(9, 7).A(" id =").X(1).I(9, 123456789).str(), "        7 id = 123456789"},
      {Fixed().I(9, 7).A(" id = ").I(9, 2147483647).str(), "        7 id =  2147483647"},
      {Fixed().I(10, -2147483647 - 1).I(5, 3).str(), " -2147483648    3"},
      {Fixed().I(10, 1).I(4, 1234).I(2, 1).str(), "         1 1234 1"},
      // Fields read back by their columns keep them when the value fits.
      {Fixed().Icol(10, 5).Icol(3, 100).Icol(3, 2).str(), "         5100  2"},
      {Fixed().Icol(10, 5).Icol(3, 1000).str(), "         5 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  std::string s = "x";
  append_iw(s, 2, 12);
  EXPECT_EQ(s, "x 12");
}

// The arguments are the text, the first column counted from 1, and the width. Blanks inside a
// field are skipped, so "1 2" reads as 12, and columns 11 to 13 of the sixth text give 345. A
// field past the end of the line gives 0, the same as a written 0, while a bad character gives
// nullopt.
TEST(FixedRead, FieldsIgnoreBlanksAndReadShortLinesAsZero) {
  EXPECT_EQ(parse_field("        42", 1, 10), 42);
  EXPECT_EQ(parse_field("   1 2    ", 1, 10), 12);
  EXPECT_EQ(parse_field("      -7  ", 1, 10), -7);
  EXPECT_EQ(parse_field("", 1, 10), 0);
  EXPECT_EQ(parse_field("123", 11, 10), 0);
  EXPECT_EQ(parse_field("        12345", 11, 3), 345);
  EXPECT_EQ(parse_field("      x1  ", 1, 10), std::nullopt);
  EXPECT_EQ(parse_field("04", 1, 2), 4);
}

// Gives each test its own directory, named by process and test so that concurrent runs do not
// share files, and removes it afterwards. The aliases below reuse it under separate suite names.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("segfill_text_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& n) { return (dir_ / n).string(); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // reader opens the file.
  void put(const std::string& n, const std::string& text) { std::ofstream(path(n)) << text; }
  // A missing file also yields an empty string, so a test that cares must check existence
  // separately.
  std::string get(const std::string& n) {
    std::ifstream in(path(n));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
};

using FreeRead = TempDir;

TEST_F(FreeRead, SpansLinesSkipsTheRestAndSeparatesByBlanksOrCommas) {
  put("in", "1, 2 ,3\n4 5 6 7\n8 9 10\n'a name' F, -3\n");
  LineReader lr;
  lr.open(path("in"));
  FreeReader in(lr);
  int32_t v[5];
  ASSERT_TRUE(in.read({as_int(v[0]), as_int(v[1]), as_int(v[2]), as_int(v[3]), as_int(v[4])}));
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(v[4], 5);
  int32_t w;
  ASSERT_TRUE(in.read({as_int(w)}));  // 6 and 7 were dropped with the rest of their line
  EXPECT_EQ(w, 8);
  std::string name, sex;
  int64_t big;
  ASSERT_TRUE(in.read({as_text(name, 50), as_text(sex, 1), as_int64(big)}));
  EXPECT_EQ(name, "a name");
  EXPECT_EQ(sex, "F");
  EXPECT_EQ(big, -3);
  // The end of the file is reported by returning false, not by an exception.
  EXPECT_FALSE(in.read({as_int(w)}));
}

TEST_F(FreeRead, SixtyFourBitRealsAndErrorsNameTheFileAndLine) {
  put("in", "x 1 5000000000 0.01\n 12 abc\n");
  LineReader lr;
  lr.open(path("in"));
  FreeReader in(lr);
  std::string name;
  int32_t c;
  int64_t p;
  float r;
  ASSERT_TRUE(in.read({as_text(name, 50), as_int(c), as_int64(p), as_real(r)}));
  // This value exceeds 32 bits, so it would not survive a path through int32_t.
  EXPECT_EQ(p, 5000000000LL);
  EXPECT_EQ(r, 0.01f);
  try {
    in.read({as_int(c), as_int(c)});
    FAIL() << "expected a conversion error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind, StopKind::fatal);
    EXPECT_EQ(e.status, kStatusTextFatal);
    EXPECT_NE(e.message.find("line 2"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find(path("in")), std::string::npos) << e.message;
  }
  // The same reader goes on working after an error once the file is rewound.
  lr.rewind();
  ASSERT_TRUE(in.read({as_text(name, 1)}));
  EXPECT_EQ(name, "x");
  int32_t big;
  lr.rewind();
  EXPECT_THROW(in.read({as_text(name, 1), as_int(c), as_int(big)}), RunError);  // beyond 32 bits
}

// The carriage return is stripped along with the newline, and a last line without a newline still
// counts. The failed call at the end leaves the line number at 2.
TEST_F(FreeRead, LastLineWithoutNewlineAndCarriageReturns) {
  put("in", "1\r\n2");
  LineReader lr;
  lr.open(path("in"));
  std::string_view line;
  ASSERT_TRUE(lr.next(line));
  EXPECT_EQ(line, "1");
  ASSERT_TRUE(lr.next(line));
  EXPECT_EQ(line, "2");
  EXPECT_FALSE(lr.next(line));
  EXPECT_EQ(lr.line_no(), 2);
}

// A byte-order mark is dropped from the first line after every rewind, and only there; blank
// lines are passed over only where the file asks for it, and keep their numbers.
TEST_F(FreeRead, ByteOrderMarkAndBlankLines) {
  put("in",
      "\xEF\xBB\xBF"
      "a\n\n \t\r\n\xEF\xBB\xBF"
      "b\n");
  LineReader lr;
  lr.open(path("in"));
  lr.skip_blank_lines(true);
  for (int pass = 0; pass < 2; ++pass) {
    std::string_view line;
    ASSERT_TRUE(lr.next(line));
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(lr.next(line));
    EXPECT_EQ(line,
              "\xEF\xBB\xBF"
              "b");
    EXPECT_EQ(lr.line_no(), 4);
    EXPECT_FALSE(lr.next(line));
    lr.rewind();
  }
  lr.skip_blank_lines(false);
  std::string_view line;
  ASSERT_TRUE(lr.next(line) && lr.next(line));
  EXPECT_EQ(line, "");
}

TEST_F(FreeRead, AShortRecordIsNamedByItsFirstLineAndEchoesArePrintable) {
  put("in", "1 2\nx 4\n5 \x01\n");
  LineReader lr;
  lr.open(path("in"));
  FreeReader in(lr);
  int32_t a = 0, b = 0, c = 0;
  const auto message = [&](auto&& read) {
    try {
      read();
    } catch (const RunError& e) {
      return e.message;
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] {
              in.read({as_int(a), as_int(b), as_int(c, "third")}, "numbers");
            }),
            "segfill: " + path("in") +
                ", line 1 holds 2 of the 3 numbers; the 3rd (third), read from line 2, 'x' is "
                "not a 32-bit integer");
  EXPECT_EQ(message([&] {
              in.read({as_int(a), as_int(b, "second")});
            }),
            "segfill: '\\x01' (second) is not a 32-bit integer in file " + path("in") + ", line 3");
  // A NUL as every other byte: "\\0" before digits would read as an octal escape.
  EXPECT_EQ(printable(std::string("a\0b\x7f\xff", 5)), "a\\x00b\\x7f\\xff");
}

using Files = TempDir;

TEST_F(Files, AnOutputReplacesItsFileOnlyWhenClosed) {
  put("kept", "old\n");
  put("replaced", "old\n");
  put("empty", "old\n");
  put(".segfill-partial.replaced", "a killed run's lines\n");
  {
    OutFile kept, replaced, empty;
    kept.open(path("kept"));
    replaced.open(path("replaced"));
    empty.open(path("empty"));
    replaced.write_line("new");
    replaced.write_line("lines");
    replaced.flush();
    // Until the close the lines stand in the temporary and the file keeps its old contents.
    EXPECT_EQ(get(".segfill-partial.replaced"), "new\nlines\n");
    EXPECT_EQ(get("replaced"), "old\n");
    replaced.close();
    empty.close();
    kept.write_line("dropped");
  }
  EXPECT_EQ(get("kept"), "old\n");  // never closed: discarded
  EXPECT_EQ(get("replaced"), "new\nlines\n");
  EXPECT_EQ(get("empty"), "");  // opened and closed with nothing written
  for (const char* name : {"kept", "replaced", "empty"})
    EXPECT_FALSE(std::filesystem::exists(path(partial_name(name)))) << name;
  EXPECT_EQ(partial_name("dir/sub/hap.list"), "dir/sub/.segfill-partial.hap.list");
}

// In a child process that installs the handlers: SIGTERM, raised on the main thread or on
// another one, either before the renames (the temporaries go, the files keep their old contents)
// or while they run with the signals held (it waits until both files are in place).
TEST_F(Files, AStopSignalRemovesTheTemporariesOrWaitsForTheRenames) {
  struct Case {
    bool during_renames;
    bool from_another_thread;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.during_renames ? "during the renames" : "before") +
                             (c.from_another_thread ? ", another thread" : ", main thread");
    put("a", "old\n");
    put("b", "old\n");
    const std::string a_name = path("a"), b_name = path("b");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      install_stop_signal_handlers();
      OutFile a, b;
      a.open(a_name);
      b.open(b_name);
      a.write_line("new");
      b.write_line("new");
      a.finish();
      b.finish();
      // The other thread is made before the signals are held, as a team's threads are.
      std::promise<void> go;
      std::thread other;
      if (c.from_another_thread)
        other = std::thread([ready = go.get_future()]() mutable {
          ready.wait();
          ::raise(SIGTERM);
        });
      auto send = [&] {
        if (!c.from_another_thread) {
          ::raise(SIGTERM);
          return;
        }
        go.set_value();
        other.join();
      };
      if (c.during_renames) {
        const HeldStopSignals held;
        a.put_in_place();
        send();
        b.put_in_place();
        a.forget_earlier();
        b.forget_earlier();
      } else {
        send();
      }
      ::_exit(0);  // the signal ended the process before this
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << what << ": " << status;
    const std::string expected = c.during_renames ? "new\n" : "old\n";
    EXPECT_EQ(get("a"), expected) << what;
    EXPECT_EQ(get("b"), expected) << what;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      EXPECT_FALSE(e.path().filename().string().starts_with(".segfill-"))
          << what << ": " << e.path();
  }
}

TEST_F(Files, LongLinesAcrossTheReadBuffer) {
  // A line of 3,145,728 characters must come back whole, and the short line after it shows that
  // reading resumes at the right place.
  std::string big(3 << 20, '1');
  put("in", "a\n" + big + "\nb\n");
  LineReader lr;
  lr.open(path("in"));
  std::string_view line;
  ASSERT_TRUE(lr.next(line));
  ASSERT_TRUE(lr.next(line));
  EXPECT_EQ(line.size(), big.size());
  ASSERT_TRUE(lr.next(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(lr.next(line));
}

}  // namespace
}  // namespace segfill
