// Every way bad input ends a run, end to end: one row per refusal, text-layer error, missing and
// empty file, with the status, the run log's last lines and the line on standard error. No such
// run ends normally, and an output file that it had not yet written keeps its earlier contents.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

// Placed in two output files before a run and compared after it. Equality shows that the program
// neither emptied nor replaced them, so the text must be something no run would write itself.
constexpr const char* kEarlier = "contents of an earlier run\n";

// The tables fill this aggregate by position, so the order of the fields matters: a field inserted
// in the middle shifts the values of the rows after it. New fields belong at the end, with a
// default, as log_has shows.
struct Row {
  const char* name;
  // run_rows dereferences this pointer, so "none" is an empty string and never null. With remove
  // set it has to name a file, because an empty name would join to the run directory itself.
  const char* file;  // replaced in the tiny example ("" for none)
  // A std::string and not a C string, because one row puts a NUL byte in the middle of its text.
  std::string text;
  bool remove = false;  // the file is removed instead
  int status = 1;
  // Compared as whole lines, leading blanks included, against the end of the log. An empty list
  // checks nothing, which suits rows whose message the log wraps or words differently.
  std::vector<std::string> log_tail = {};  // the run log's last lines
  // An empty string is found at position 0 of any text, so a row that leaves this out still has
  // the "segfill: " prefix checked but not the message behind it.
  std::string err = "";                    // a part of the line on standard error
  std::vector<std::string> args = {};
  // Called after file has been replaced or removed and before the run under test, so it sees the
  // row's own input and may even run the program itself.
  std::function<void(const RunDir&)> edit = nullptr;  // further changes to the run directory
  std::string log_has = "";                           // a part of the run log
};

// Gives each row a new copy of the tiny example, spoils one input, runs the program and checks
// status, log, standard error and the two marked outputs. Rows share no directory, so their order
// does not matter, and each message carries the row's name because all rows of a table fail at the
// same source lines.
void run_rows(const std::vector<Row>& rows) {
  for (const Row& c : rows) {
    RunDir dir;
    dir.copy_from(examples_dir() / "tiny");
    if (c.remove) std::filesystem::remove(dir.path() / c.file);
    if (!c.remove && *c.file != '\0') dir.put(c.file, c.text);
    // Has to come before the marker text is put in place: the edit made by priors_with runs the
    // program in this directory, and what that run leaves in the outputs must not be taken for the
    // result of the failing run.
    if (c.edit) c.edit(dir);
    for (const char* out : {"allele.frequency", "genotypes.filled"}) dir.put(out, kEarlier);
    const RunResult r = dir.run(c.args, {"OMP_NUM_THREADS=2"});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    // Protects the iterator arithmetic below, which would step before the start of a log shorter
    // than the expected tail. Being an ASSERT it leaves run_rows, so the rows after this one are
    // not tried.
    ASSERT_GE(out.size(), c.log_tail.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<long>(c.log_tail.size()), out.end()),
              c.log_tail)
        << c.name;
    // Serves rows whose telling log line is not among the last ones, or is only partly fixed. The
    // default empty string matches any log.
    EXPECT_NE(r.out.find(c.log_has), std::string::npos) << c.name << ": " << r.out;
    // Checked apart from the status, so a run that reports success in its log and then returns an
    // error code fails here too.
    EXPECT_EQ(r.out.find("Program segfill completed normally"), std::string::npos) << c.name;
    // One line on standard error says why (a numeric stop adds its code on a second line).
    EXPECT_EQ(r.err.rfind("segfill: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    // A full comparison, so a file that was truncated, appended to or replaced by an empty one is
    // noticed.
    for (const char* out : {"allele.frequency", "genotypes.filled"})
      EXPECT_EQ(dir.get(out), kEarlier) << c.name << ": " << out;
  }
}

const std::string kOptions = "5 0 4 2 2 100 1 1 0 1\nline\nline\n0.01\n";

// These inputs can be read as numbers and text but break a rule between values: order, range,
// uniqueness, matching counts or ancestry. In the ten option values the third is maxlen and the
// sixth maxhap, which is why the rows for those limits put their 0 there.
TEST(BadInput, DataErrorsStopWithStatusOne) {
  run_rows({
      {"unsorted genotypes",
       "genotypes.txt",
       "       102         1         8 21012101\n       101         1         8 01210210\n",
       false,
       1,
       {" genotypes.txt, line 2: animal ID 101 follows animal ID 102",
        " genotypes.txt must be sorted by ascending animal ID"},
       "segfill: genotypes.txt, line 2: animal ID 101 follows animal ID 102"},
      {"duplicate pedigree ID",
       "pedigree.file",
       "M 101 0 0 19850101\nF 101 0 0 19860101\n",
       false,
       1,
       {" Duplicate IDs in pedigree.file !"},
       "segfill: pedigree.file, line 2, animal 101: Duplicate IDs in pedigree.file ! (animal 101 "
       "has a record on line 1 too)"},
      {"pedigree ID 0",
       "pedigree.file",
       "M 101 0 0 19850101\nF 0 0 0 19860101\n",
       false,
       1,
       {" Duplicate IDs in pedigree.file !"},
       "segfill: pedigree.file, line 2, animal 0: Duplicate IDs in pedigree.file ! (animal IDs "
       "must not be 0)"},
      {"X not last",
       "segfill.options",
       "5 1 4 2 2 100 1 1 0 1\nline\nline\n0.01\n",
       false,
       1,
       {"           1  X must be last chromosome            2"},
       "segfill: 1 X must be last chromosome 2"},
      {"chip count changes",
       "chromosome.data",
       "h\na 1 1 0 10 2 1 1\nb 1 2 0 20 1 2\n",
       false,
       1,
       {" chromosome.data, line 3: 1 chips, but the first SNP record has 2"},
       "chromosome.data, line 3"},
      {"chip count below 0",
       "chromosome.data",
       "h\na 1 1 0 10 -1\n",
       false,
       1,
       {" chromosome.data, line 2: chip count -1 is below 0"}},
      {"chromosome 0",
       "chromosome.data",
       "h\na 0 1 0 10 1 1\n",
       false,
       1,
       {" chromosome.data, line 2: chromosome 0 is outside 1..99999"}},
      {"chromosomes descend",
       "chromosome.data",
       "h\na 2 1 0 10 1 1\nb 1 1 0 10 1 2\n",
       false,
       1,
       {" chromosome.data, line 3: chromosome 1 follows 2: chromosomes must ascend"}},
      {"chromosome gap",
       "chromosome.data",
       "h\na 1 1 0 10 1 1\nb 3 1 0 10 1 2\n",
       false,
       1,
       {" chromosome.data, line 3: chromosome 3 follows 1: no SNP on chromosome 2"}},
      {"location too large",
       "chromosome.data",
       "h\na 1 1 0 2147483648 1 1\n",
       false,
       1,
       {" chromosome.data, line 2: location 2147483648 is outside 0..2147483647"}},
      {"marker numbers",
       "chromosome.data",
       "h\na 1 1 0 10 1 1\nb 1 2 0 20 1 3\n",
       false,
       1,
       {"           2           3  marker numbers disagree in chromosome.data, chip ",
        "           1"},
       "segfill: 2 3 marker numbers disagree in chromosome.data, chip 1"},
      {"short genotype line",
       "genotypes.txt",
       "       101         1         8 0121021\n",
       false,
       1,
       {" genotypes.txt, line 1, animal 101:", " the line ends after 7 of its 8 marker digits"},
       "segfill: genotypes.txt, line 1, animal 101: the line ends after 7 of its 8"},
      {"blank digit",
       "genotypes.txt",
       "       101         1         8 0121 210\n",
       false,
       1,
       {" genotypes.txt, line 1, animal 101:",
        " blank in place of the digit in column 36 (marker 5)"}},
      {"chip outside the map",
       "genotypes.txt",
       "       101         3         8 01210210\n",
       false,
       1,
       {" genotypes.txt, line 1, animal 101:", " chip 3 is outside 1..2"}},
      {"map without chips",
       "chromosome.data",
       "h\na 1 1 0 10 0\nb 1 2 0 20 0\n",
       false,
       1,
       {" genotypes.txt, line 1, animal 101:", " chip 1, but chromosome.data defines no chips"}},
      {"chip length",
       "genotypes.txt",
       "       101         2         8 01210210\n",
       false,
       1,
       {" Chip lengths differ in genotypes.txt vs chromosome.data:            4",
        "           8   for chip            2"},
       "segfill: genotypes.txt, line 1, animal 101: Chip lengths differ in genotypes.txt vs "
       "chromosome.data: 4 8 for chip 2 (chip 2 has 4 markers in chromosome.data, the record "
       "8)"},
      {"maxlen below 1",
       "segfill.options",
       "5 0 0 2 2 100 1 1 0 1\nline\nline\n0.01\n",
       false,
       1,
       {" segfill.options: maxlen must be at least 1, found 0"}},
      {"maxhap below 1",
       "segfill.options",
       "5 0 4 2 2 0 1 1 0 1\nline\nline\n0.01\n",
       false,
       1,
       {" segfill.options: maxhap must be at least 1, found 0"}},
      {"errate above 1",
       "segfill.options",
       "5 0 4 2 2 100 1 1 0 1\nline\nline\n1.5\n",
       false,
       1,
       {},
       "segfill: segfill.options, line 4: field errate: expected a genotype error rate 0..1, "
       "found 1.5",
       {},
       nullptr,
       " segfill.options, line 4: field errate: expected a genotype error rate 0..1"},
      {"errate below 0, on the fifth line",
       "segfill.options",
       "5 0 4 2 2\n100 1 1 0 1\nline\nline\n-0.25\n",
       false,
       1,
       {},
       "segfill: segfill.options, line 5: field errate: expected a genotype error rate 0..1, "
       "found -0.25"},
      // The stop's line on standard error is whole, however long; the log keeps 80 columns.
      {"animal its own sire",
       "pedigree.file",
       "M 101 0 0 19850101\nF 102 0 0 19860101\nM 104 104 102 19950101\n",
       false,
       1,
       {" pedigree.file, line 3, animal 104:",
        " the animal is its own ancestor: 104 > sire 104 (each animal followed by one of ",
        " its parents)"},
       "segfill: pedigree.file, line 3, animal 104: the animal is its own ancestor: 104 > sire "
       "104 (each animal followed by one of its parents)"},
      {"loop over three generations",
       "pedigree.file",
       "M 101 0 106 19850101\nF 102 0 0 19860101\nF 103 0 0 19870101\nM 104 101 102 "
       "19950101\nF 105 101 103 19960101\nF 106 104 105 20230101\n",
       false,
       1,
       {},
       "segfill: pedigree.file, line 1, animal 101: the animal is its own ancestor: 101 > dam "
       "106 > sire 104 > sire 101"},
  });
}

// Here the text itself cannot be turned into the expected values. The status belongs to the row
// and not to the test: the map that ends inside a record is expected to stop with 1, along with
// its own line in the log.
TEST(BadInput, TextLayerErrorsStopWithStatusTwo) {
  // The NUL row is joined from pieces because a plain literal would end at the NUL. Its sixth
  // value is then the bytes 1, NUL, 0, echoed as '1\x000': the escape \x00 followed by the
  // ordinary digit 0. In the thread row no file changes, and the bad value is the command-line
  // argument "x".
  run_rows({
      {"short option file",
       "segfill.options",
       "5 0 4 2 2 100 1 1 0 1\nline\n",
       false,
       2,
       {},
       "unexpected end of file"},
      {"option not a number",
       "segfill.options",
       "5 0 x 2 2 100 1 1 0 1\nl\nl\n0.01\n",
       false,
       2,
       {},
       "segfill.options, line 1"},
      {"errate not a number",
       "segfill.options",
       "5 0 4 2 2 100 1 1 0 1\nl\nl\nabc\n",
       false,
       2,
       {},
       "segfill.options, line 4"},
      {"pedigree not a number",
       "pedigree.file",
       "M 101 x 0 19850101\n",
       false,
       2,
       {},
       "segfill: 'x' (sire ID) is not a 32-bit integer in file pedigree.file, line 1"},
      // A record short of a value is named by its own line, not by the one it ran on into.
      {"options: nine values on the first line",
       "segfill.options",
       "5 0 4 2 2 100 1 1 0\niters,XChrom,maxlen\nline\n0.01\n",
       false,
       2,
       {},
       "segfill: segfill.options, line 1 holds 9 of the 10 option values; the 10th (listout), "
       "read from line 2, 'iters' is not a 32-bit integer"},
      {"pedigree: a line in the middle without its date",
       "pedigree.file",
       "M 101 0 0 19850101\nF 102 0 0 19860101\nM 104 101 102\nF 105 101 102 19960101\n",
       false,
       2,
       {},
       "segfill: pedigree.file, line 3 holds 4 of the 5 values of its record; the 5th (birth "
       "date), read from line 4, 'F' is not a 32-bit integer"},
      // Bytes that are no text are echoed escaped; a NUL no longer cuts the message short.
      {"options: a NUL byte",
       "segfill.options",
       std::string("5 0 4 2 2 1") + '\0' + "0 1 1 0 1\nl\nl\n0.01\n",
       false,
       2,
       {},
       "segfill: '1\\x000' (maxhap) is not a 32-bit integer in file segfill.options, line 1"},
      {"pedigree: a control byte",
       "pedigree.file",
       "M 101 0 0 19850101\nF 102 \x01 0 19860101\n",
       false,
       2,
       {},
       "segfill: '\\x01' (sire ID) is not a 32-bit integer in file pedigree.file, line 2"},
      {"genotype field not a number",
       "genotypes.txt",
       "       1x1         1         8 01210210\n",
       false,
       2,
       {},
       "genotypes.txt, line 1"},
      {"genotype digit not a digit",
       "genotypes.txt",
       "       101         1         8 0121x210\n",
       false,
       2,
       {},
       "not a digit in file"},
      {"map not a number",
       "chromosome.data",
       "h\na one 1 0 10 1 1\n",
       false,
       2,
       {},
       "chromosome.data, line 2"},
      {"map ends inside a record",
       "chromosome.data",
       "h\na 1 1 0 10 2 1\n",
       false,
       1,
       {" chromosome.data, line 2: the file ends before the marker numbers of SNP 1"}},
      {"thread argument", "", "", false, 2, {}, "thread-count argument", {"x"}},
  });
}

// Each missing input has its own exit status, 8, 10, 13 or 14, so a caller can tell them apart
// without reading the log. A file that exists but is empty takes another path: empty options end
// as a text error with 2, an empty map as a data error with 1.
TEST(BadInput, MissingAndEmptyFiles) {
  run_rows({
      {"no options", "segfill.options", "", true, 8, {" file segfill.options is missing"}},
      {"no pedigree", "pedigree.file", "", true, 10, {" file pedigree.file is missing"}},
      {"no genotypes", "genotypes.txt", "", true, 13, {" file genotypes.txt is missing"}},
      {"no map", "chromosome.data", "", true, 14, {" file chromosome.data is missing"}},
      {"empty options", "segfill.options", "", false, 2, {}, "unexpected end of file"},
      // An empty pedigree leaves every record without an animal; an empty map without chips.
      {"empty map",
       "chromosome.data",
       "",
       false,
       1,
       {" genotypes.txt, line 1, animal 101:", " chip 1, but chromosome.data defines no chips"}},
  });
}

// A directory in place of an input: named, and said to be one, before anything is read from it
// (hap.Xseg, an output too, is refused as the output it would replace).
TEST(BadInput, ADirectoryInPlaceOfAnInput) {
  // Built in a loop because the rows differ only in the file name and the verb.
  std::vector<Row> rows;
  for (const char* input : {"segfill.options", "pedigree.file", "genotypes.txt", "chromosome.data",
                            "hap.listpriors", "hap.foundpriors", "hap.Xseg"}) {
    // hap.Xseg is the one name in the list whose refusal is expected to speak of writing.
    const std::string verb = std::string(input) == "hap.Xseg" ? "write" : "read";
    const std::string message =
        "segfill: cannot " + verb + " file " + input + ": it is a directory";
    // The file name stays empty so that run_rows replaces nothing, and the edit below does the
    // whole change. The same message is expected twice: with a leading blank as the last log line,
    // and without it on standard error.
    Row row{input, "", "", false, 2, {" " + message}, message};
    // Captures the pointer by value. The loop variable is gone when run_rows calls the edit, but
    // the string literal it points to lives as long as the program.
    row.edit = [input](const RunDir& dir) {
      // The name has to be free before a directory can take it. remove() returns false for an
      // absent file and does not throw, so the same edit works for inputs that the example may not
      // contain.
      std::filesystem::remove(dir.path() / input);
      std::filesystem::create_directory(dir.path() / input);
    };
    rows.push_back(row);
  }
  run_rows(rows);
}

// The tiny example's own listings as the prior files of a rerun, with line k of one of them
// changed by edit.
std::function<void(const RunDir&)> priors_with(const std::string& file, size_t k,
                                               std::function<void(std::string&)> edit) {
  // Copies file, k and edit into the returned function, which is called long after the arguments
  // of priors_with are gone.
  return [=](const RunDir& dir) {
    // The prior files have to be real listings, so the untouched example is run first and must
    // succeed. A failed ASSERT only leaves this lambda; run_rows then goes on with the row and
    // reports further mismatches.
    ASSERT_EQ(dir.run({}, {"OMP_NUM_THREADS=1"}).status, 0);
    // Both listings are copied before one is changed, because file names one of these two copies
    // and is read back below.
    dir.put("hap.listpriors", dir.get("hap.list"));
    dir.put("hap.foundpriors", dir.get("hap.found"));
    std::vector<std::string> lines = lines_of(dir.get(file));
    ASSERT_LT(k, lines.size());
    edit(lines[k]);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    dir.put(file, text);
    for (const char* out : {"allele.frequency", "genotypes.filled"}) dir.put(out, kEarlier);
  };
}

// Each of the first three rows spoils a single value in listings that the program itself wrote, so
// the stop can only come from that value and not from the layout around it.
TEST(BadInput, PriorFilesOfAnEarlierRun) {
  // The edits keep the rest of the line in place. replace(36, 7, ...) overwrites columns 37 to 43
  // with a right-aligned 0 of the same width, so later columns do not move; the allele edit
  // changes just the last character; the haplotype edit keeps everything up to the last blank and
  // puts 99999 behind it.
  run_rows({
      {"prior segment outside the step",
       "",
       "",
       false,
       1,
       {},
       "hap.listpriors, line 3: field seg",
       {},
       priors_with("hap.listpriors", 2, [](std::string& l) { l.replace(36, 7, "      0"); }),
       "hap.listpriors, line 3: field seg: expected 1..2, found 0"},
      {"prior allele digit",
       "",
       "",
       false,
       1,
       {},
       "hap.listpriors, line 3",
       {},
       priors_with("hap.listpriors", 2, [](std::string& l) { l.back() = '7'; }),
       "hap.listpriors, line 3"},
      {"prior haplotype number",
       "",
       "",
       false,
       1,
       {},
       "hap.foundpriors",
       {},
       priors_with("hap.foundpriors", 2,
                   [](std::string& l) { l = l.substr(0, l.rfind(' ') + 1) + "99999"; }),
       "hap.foundpriors"},
      {"prior list without hap.Xseg",
       "",
       "",
       false,
       2,
       {},
       "unexpected end of file",
       {},
       [](const RunDir& dir) {
         // The missing hap.Xseg is expected as a remark somewhere in the log, while the message
         // that ends the run is the unexpected end of file.
         dir.put("hap.listpriors", "");
         std::filesystem::remove(dir.path() / "hap.Xseg");
       },
       "hap.Xseg file is missing"},
  });
}

// Input that is harmless or only suspicious: the run ends normally, standard error holds one
// warning line for the kind (none for harmless input), naming the count and the first case's
// file and line, and where an equivalent clean input exists the run log and every output are
// byte for byte those of the clean run.
struct FieldRow {
  const char* name;
  const char* file;  // replaced in the tiny example
  std::string text;
  // Written without its final newline, which run_field_rows adds. A row that expects two warnings
  // joins them with a newline inside this string.
  std::string warning;          // the one line on standard error ("" for none)
  // False means that the input may rightly change the results. Then only the status, standard
  // error and the absence of warnings in the log are checked, and no output is compared.
  bool same_as_clean = true;    // the outputs are those of the tiny example itself
  // Looked at only when same_as_clean is true. Like file it is dereferenced, so it must not be
  // null.
  const char* clean_file = "";  // or those of the tiny example with this file replaced
  std::string clean_text = "";
};

struct Outputs {
  RunResult run;
  // Contents in the order of kOutputs, so that files[k] belongs to kOutputs[k] and a mismatch can
  // be reported by name.
  std::vector<std::string> files;
};

// Runs the tiny example in a directory of its own, with one file replaced unless the name is
// empty, and returns the log, standard error and outputs as strings. Two results can therefore be
// compared after their directories are done with.
Outputs run_tiny(const char* file, const std::string& text) {
  RunDir dir;
  dir.copy_from(examples_dir() / "tiny");
  if (*file != '\0') dir.put(file, text);
  Outputs o{dir.run({}, {"OMP_NUM_THREADS=2"}), {}};
  for (const char* out : kOutputs) o.files.push_back(dir.get(out));
  return o;
}

// Runs the unchanged example once and uses it as the yardstick for the rows that name no clean
// file of their own.
void run_field_rows(const std::vector<FieldRow>& rows) {
  const Outputs tiny = run_tiny("", "");
  // Fatal, as is the next check: if the clean example failed or warned by itself, every comparison
  // below would be meaningless.
  ASSERT_EQ(tiny.run.status, 0);
  ASSERT_EQ(tiny.run.err, "");
  for (const FieldRow& c : rows) {
    const Outputs got = run_tiny(c.file, c.text);
    EXPECT_EQ(got.run.status, 0) << c.name << "\n" << got.run.err;
    // The whole of standard error is compared, so an extra warning, a missing one or a different
    // order fails, not just a wrong wording.
    EXPECT_EQ(got.run.err, c.warning.empty() ? "" : c.warning + "\n") << c.name;
    // Warnings belong on standard error alone. The log has to stay free of them, or it could not
    // equal the clean run's log.
    EXPECT_EQ(got.run.out.find("warning"), std::string::npos) << c.name;
    if (!c.same_as_clean) continue;
    const Outputs clean = *c.clean_file == '\0' ? tiny : run_tiny(c.clean_file, c.clean_text);
    // Works only as long as the log holds nothing that changes from run to run, such as a time or
    // a directory name.
    EXPECT_EQ(got.run.out, clean.run.out) << c.name;
    for (size_t k = 0; k < got.files.size(); ++k)
      EXPECT_EQ(got.files[k], clean.files[k]) << c.name << ": " << kOutputs[k];
  }
}

// The UTF-8 byte order mark. As a string of its own it is joined at run time; written directly
// before other text in one literal, a following hex digit such as the F of a pedigree line would
// be taken into the last escape.
const std::string kBom = "\xEF\xBB\xBF";
// A copy of the example's pedigree, so that the rows can show their changes and line numbers in
// the source. HarmlessInputGivesTheCleanFilesResults checks that it still equals the file.
const std::string kTinyPedigree =
    "M 101 0 0 19850101\nF 102 0 0 19860101\nF 103 0 0 19870101\nM 104 101 102 19950101\n"
    "F 105 101 103 19960101\nM 106 104 105 20230101\n";
// Animal 105 is the only one on chip 2, with 4 markers where the others have 8. The leading blanks
// count, since the ID is a field of 10 columns.
const std::string kTinyGenotypes =
    "       101         1         8 01210210\n       102         1         8 21012101\n"
    "       104         1         8 11110211\n       105         2         4 0121\n"
    "       106         1         8 12112111\n";

std::string tiny_file(const char* name) {
  // Opened as binary so that the bytes arrive unchanged, line ends included. A file that cannot be
  // opened gives an empty string, which the comparisons with the constants would show.
  std::ifstream in(examples_dir() / "tiny" / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Changes the first occurrence only, so from has to be long enough to hit the intended record: "F
// 102" finds the animal's own line, where "102" alone could also be a parent.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
  // value. The test on the next line then keeps replace() from throwing on npos.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(FieldInput, HarmlessInputGivesTheCleanFilesResults) {
  // The rows below and in the next test are built from the constants but compared with runs of the
  // files. If the example is changed, this stops here and not in a long list of differing outputs.
  ASSERT_EQ(tiny_file("pedigree.file"), kTinyPedigree);
  ASSERT_EQ(tiny_file("genotypes.txt"), kTinyGenotypes);
  std::vector<FieldRow> rows;
  // The byte order mark is tried on each of the four inputs, with the file name doubling as the
  // row's name.
  for (const char* file : {"segfill.options", "pedigree.file", "genotypes.txt", "chromosome.data"})
    rows.push_back({file, file, kBom + tiny_file(file), ""});
  rows.push_back(
      {"genotypes.txt: a trailing empty line", "genotypes.txt", kTinyGenotypes + "\n", ""});
  // Covers blank lines of several kinds at once: empty, blanks only, a tab, and a lone carriage
  // return from files with CRLF line ends. None may count as a record or end the reading early.
  rows.push_back(
      {"genotypes.txt: blank lines before, between and after the records", "genotypes.txt",
       "\n   \n" + replaced(kTinyGenotypes, "       104", "\t\n\r\n       104") + "  \r\n\n", ""});
  run_field_rows(rows);
}

// Warnings about parents count links and not animals: sire 101 recorded F gives 2, since both 104
// and 105 name it, while dam 102 recorded M gives 1. Rows without a final false also claim equal
// results, so an unknown sire 999 has to act just like 0, and an incomplete last record as if it
// were absent.
TEST(FieldInput, SuspiciousInputRunsWithOneWarningLinePerKind) {
  const std::string ped = kTinyPedigree;
  // The start of each warning line. A row with two warnings repeats it after the newline.
  const std::string w = "segfill: warning: ";
  run_field_rows({
      {"dam recorded male", "pedigree.file", replaced(ped, "F 102", "M 102"),
       w + "1 sires recorded as female or dams recorded as male; the first in pedigree.file, "
           "line 4: dam 102 of animal 104 is recorded M on line 2",
       false},
      {"sire recorded female", "pedigree.file", replaced(ped, "M 101", "F 101"),
       w + "2 sires recorded as female or dams recorded as male; the first in pedigree.file, "
           "line 4: sire 101 of animal 104 is recorded F on line 1",
       false},
      {"sex code other than F and M", "pedigree.file", replaced(ped, "F 103", "f 103"),
       w + "1 sex codes other than F and M (neither sex); the first in pedigree.file, line 3: "
           "animal 103, sex code 'f'",
       false},
      // 0, the usual code of an unknown date, is counted too.
      {"birth dates that are no calendar date", "pedigree.file",
       replaced(replaced(ped, "F 102 0 0 19860101", "F 102 0 0 19860230"), "F 103 0 0 19870101",
                "F 103 0 0 0"),
       w + "2 birth dates that are not a calendar date YYYYMMDD (0 included); the first in "
           "pedigree.file, line 2: animal 102, birth date 19860230",
       false},
      {"parent born on the day of its progeny", "pedigree.file",
       replaced(ped, "F 102 0 0 19860101", "F 102 0 0 19950101"),
       w + "1 parents born on or after their progeny; the first in pedigree.file, line 4: dam "
           "102 of animal 104 is born 19950101, the animal 19950101",
       false},
      {"parent ID not in the pedigree", "pedigree.file", replaced(ped, "F 103 0 0", "F 103 999 0"),
       w + "1 parent IDs that pedigree.file does not hold (read as no parent); the first in "
           "pedigree.file, line 3: sire 999 of animal 103"},
      {"record over two lines", "pedigree.file",
       replaced(ped, "M 104 101 102 19950101", "M 104 101 102\n19950101"),
       w + "1 pedigree.file records that go on over the next line (read on, free-form); the "
           "first in pedigree.file, line 4: the record of animal 104 ends on line 5"},
      {"last record cut short", "pedigree.file", ped + "F 107 101",
       w + "1 last pedigree.file records cut short by the end of the file (not read); the first "
           "in pedigree.file, line 7: the file ends after 3 of the record's 5 values"},
      {"SNP locations out of order", "chromosome.data",
       replaced(tiny_file("chromosome.data"), "snp7 2 3 0 2500", "snp7 2 3 0 1400"),
       w + "1 SNP locations lower than the one before on their chromosome; the first in "
           "chromosome.data, line 8: SNP snp7 at 1400 follows 1500 on chromosome 2",
       false},
      {"two records of an animal", "genotypes.txt",
       kTinyGenotypes + "       106         1         8 12112111\n",
       w + "1 animals with more than one genotypes.txt record (every record is read); the first "
           "in genotypes.txt, line 6: animal 106 again",
       false},
      {"digits after the marker count", "genotypes.txt",
       replaced(kTinyGenotypes, "01210210", "01210210 0121"),
       w + "1 genotypes.txt lines with digits after their marker count (not read); the first in "
           "genotypes.txt, line 1: animal 101, 8 markers, then 5 more columns up to its last "
           "digit"},
      // Two kinds: a line each, in a fixed order.
      {"two kinds", "pedigree.file",
       replaced(replaced(ped, "F 103 0 0", "F 103 999 0"), "M 106", "U 106"),
       w +
           "1 sex codes other than F and M (neither sex); the first in pedigree.file, line 6: "
           "animal 106, sex code 'U'\n" +
           w +
           "1 parent IDs that pedigree.file does not hold (read as no parent); the first in "
           "pedigree.file, line 3: sire 999 of animal 103",
       false},
  });
}

// An empty pedigree or genotype file is no error: the run has nothing to phase and ends normally,
// with a warning on standard error (a file of blank lines holds no record either).
TEST(BadInput, EmptyPedigreeOrGenotypesEndNormallyWithNothingWritten) {
  // Pairs each of the two files with a text of no bytes and one of blank lines only. Both have to
  // give the same warning.
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"pedigree.file", ""},
      {"genotypes.txt", ""},
      {"pedigree.file", "\n  \n"},
      {"genotypes.txt", "\n \t\n\r\n"},
  };
  for (const Case& c : cases) {
    RunDir dir;
    dir.copy_from(examples_dir() / "tiny");
    dir.put(c.file, c.text);
    const RunResult r = dir.run({}, {"OMP_NUM_THREADS=2"});
    EXPECT_EQ(r.status, 0) << c.file << r.err;
    // The count is printed right-aligned, so the blanks before the 0 are part of the match and a
    // count such as 10 cannot pass for it.
    EXPECT_NE(r.out.find("           0  records written to genotypes.filled"), std::string::npos)
        << c.file << r.out;
    EXPECT_EQ(dir.get("genotypes.filled"), "") << c.file;
    // Full equality: an empty file yields this single line, without further warnings about the
    // records that now lack a partner in the other file.
    EXPECT_EQ(r.err, "segfill: warning: " + std::string(c.file) +
                         " holds no records (no animal is phased or imputed)\n")
        << c.file;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << c.file;
  }
}

// IDs and dates at the 32-bit limit run as any others.
TEST(BadInput, IdsAndDatesAtTheThirtyTwoBitLimitRun) {
  RunDir dir;
  dir.copy_from(examples_dir() / "tiny");
  std::string ped = dir.get("pedigree.file");
  // 22 is the length of the record searched for, and both have to change together. The animal
  // keeps its parents 104 and 105; its ID and its birth date become 2147483647, the largest signed
  // 32-bit value.
  ped.replace(ped.find("M 106 104 105 20230101"), 22, "M 2147483647 104 105 2147483647");
  dir.put("pedigree.file", ped);
  std::string geno = dir.get("genotypes.txt");
  // The new ID has ten digits and fills the field of 10 columns exactly, so the columns behind it
  // stay in place. As the largest ID on the last line it also keeps the file in ascending order.
  geno.replace(geno.find("       106"), 10, "2147483647");
  dir.put("genotypes.txt", geno);
  const RunResult r = dir.run({}, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The latest birth date has to come through as it is; arithmetic that overflowed would show here
  // as a negative or smaller number.
  EXPECT_NE(r.out.find("latest birthday in pedigree.file (today)     =   2147483647"),
            std::string::npos);
  EXPECT_NE(dir.get("genotypes.filled").find("2147483647"), std::string::npos);
}

// With maxhap 2147483647 and maxlen 4 the product is already about 8.6 thousand million before the
// segments are counted, more than 32 bits hold. The size has to be worked out in a wider type and
// refused with a message.
TEST(BadInput, TablesTooLargeForTheMachine) {
  // maxhap x maxlen x segments of the haplotype library beyond any memory.
  run_rows({
      {"maxhap at the 32-bit limit",
       "segfill.options",
       "5 0 4 2 2 2147483647 1 1 0 1\nl\nl\n0.01\n",
       false,
       2,
       {},
       "too large"},
  });
}

// Runs segfill in dir through the shell, with a prefix of shell commands (limits) and the
// redirections given; returns the exit status.
int run_shell(const RunDir& dir, const std::string& prefix, const std::string& redirect) {
  // The command ends up between double quotes for bash, so prefix and redirect must not contain
  // double quotes, and a dollar sign would be expanded by the outer shell first. The single quotes
  // let the directory and the binary have blanks in their paths.
  const std::string cmd = "cd '" + dir.path().string() + "' && (" + prefix +
                          " OMP_NUM_THREADS=2 '" + SEGFILL_BINARY + "' " + redirect + ")";
  // system() returns a wait status and not the exit code, hence the macros below. A shell that was
  // itself ended by a signal gives -1, which equals no expected status.
  const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(WriteFailures, FullDiskOrFileSizeLimitEndsWithStatusTwoNamingTheFile) {
  const auto golden = std::filesystem::path(SEGFILL_SOURCE_DIR) / "tests/golden/sim-tiny/input";
  {
    RunDir dir;
    dir.copy_from(golden);
    // Every write to /dev/full fails with "no space left". Output is buffered, so the error may
    // show only at a flush, and the program has to check for it there too. Standard error goes to
    // a file so that the message can still be read.
    EXPECT_EQ(run_shell(dir, "", ">/dev/full 2>.stderr"), 2);
    EXPECT_NE(dir.get(".stderr").find("cannot write file standard output"), std::string::npos)
        << dir.get(".stderr");
  }
  // The first round starts the program with the signal already ignored, a setting that survives
  // exec. The second leaves the default, under which the signal would kill the program unless it
  // sets this itself.
  for (const char* trap : {"trap '' XFSZ;", ""}) {
    // Every output may grow to 4 KiB; hap.list of this run is larger. The run itself ignores
    // the signal, so the write fails with EFBIG also where the shell does not. The run log goes
    // through a pipe, which no file-size limit holds.
    RunDir dir;
    dir.copy_from(golden);
    // Gives the failing output an earlier version, so that the test can tell a file left alone
    // from one partly written.
    dir.put("hap.list", kEarlier);
    // bash counts ulimit -f in units of 1024 bytes, so 4 means 4096 bytes. The parentheses keep
    // the limit inside the subshell, and exec puts the program in that subshell's place.
    const std::string limited = std::string("(") + trap + " ulimit -f 4; exec";
    // A pipeline normally returns the status of its last command, here cat. PIPESTATUS[0] returns
    // the program's own, and the backslash keeps the outer shell from expanding it before bash
    // sees it.
    const std::string cmd = "cd '" + dir.path().string() + "' && " + limited +
                            " env OMP_NUM_THREADS=2 '" + SEGFILL_BINARY +
                            "' 2>.stderr) | cat >.stdout; exit \\${PIPESTATUS[0]}";
    const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << trap;
    EXPECT_NE(dir.get(".stderr").find("cannot write file hap.list"), std::string::npos)
        << dir.get(".stderr");
    const std::string log = dir.get(".stdout");
    EXPECT_EQ(log.find("Program segfill completed normally"), std::string::npos);
    EXPECT_NE(log.find(" segfill: cannot write file hap.list"), std::string::npos) << log;
    // Nothing of the run is in place: the earlier hap.list stays, no other output was created.
    EXPECT_EQ(dir.get("hap.list"), kEarlier);
    // Any name that is neither an input of the golden run nor one of the three known files fails,
    // so a temporary file left behind by the interrupted writing is noticed as well as a finished
    // output.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "hap.list" || name == ".stdout" || name == ".stderr" ||
                  std::filesystem::exists(std::filesystem::path(golden) / name))
          << name;
    }
  }
}

TEST(WriteFailures, TablesBeyondTheAddressSpaceLimitEndWithTheOutOfMemoryMessage) {
#ifdef SEGFILL_CHECK_BOUNDS
  // Skipped in this build because the program could not start under the limit, and the test would
  // then fail for a reason that has nothing to do with its tables.
  GTEST_SKIP() << "the sanitizers reserve more address space than any such limit";
#endif
  // About 1.1 GB of step tables under a 300 MB limit.
  RunDir dir;
  dir.copy_from(examples_dir() / "tiny");
  // Only maxhap is raised, to ten million. Unlike the 32-bit limit in TablesTooLargeForTheMachine,
  // this size is one that a machine may well have, so the failure has to come from the allocation
  // itself.
  dir.put("segfill.options", "5 0 4 2 2 10000000 1 1 0 1\nl\nl\n0.01\n");
  dir.put("allele.frequency", kEarlier);
  // ulimit -v counts in KiB, so 300000 is about 307 million bytes of address space. It applies
  // inside the subshell only and does not touch the test program.
  EXPECT_EQ(run_shell(dir, "ulimit -v 300000;", ">.stdout 2>.stderr"), 2);
  // Compared in full, so an uncaught exception's own text or a second message would fail the test.
  EXPECT_EQ(dir.get(".stderr"), "segfill: out of memory while sizing the run's tables\n");
  // The tables are sized before any output is replaced, so running out of memory there must leave
  // the earlier file as it was.
  EXPECT_EQ(dir.get("allele.frequency"), kEarlier);
}

}  // namespace
}  // namespace segfill::testing
