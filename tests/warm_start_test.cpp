// The warm start on hand-made prior files: the start-up counts, each step's library and pairs,
// the counts from hap_freq, the separator, the two stops and the refusal of every record that
// would write outside a table.
#include "io/warm_start.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// Two chromosomes of n loci each, one chip carrying every locus.
std::string map_text(int n) {
  // Loci are numbered on through both chromosomes, while the number within the chromosome and the
  // location start again. With n = 6 the seventh line is "s7 2 1 0 1000 1 7", so loci 7 to 12 lie
  // on chromosome 2.
  std::string t = "name chrom number unused location chips\n";
  int locus = 0;
  for (int c = 1; c <= 2; ++c)
    for (int i = 1; i <= n; ++i) {
      const std::string l = std::to_string(++locus);
      t += "s" + l + " " + std::to_string(c) + " " + std::to_string(i) + " 0 " +
           std::to_string(1000 * i) + " 1 " + l + "\n";
    }
  return t;
}

// Tests reach these IDs by their numbers in the run, 101 as animal 1 and 103 as animal 3. ID 999,
// used in some records below, is deliberately not here.
constexpr const char* kPedigree =
    "M 101 0 0 20000101\n"
    "F 102 0 0 20000101\n"
    "M 103 101 102 20100101\n";

constexpr const char* kListHead =
    "                                 2 steps\n"
    "  hap_freq  tot_freq    hap_# chro step seg   locus  lngth  haplotypes\n";
constexpr const char* kFoundHead =
    "             2 steps\n"
    " animal  pnt step segments haplotypes\n";

// A hap.list record as the listings write it; tot_freq repeats hap_freq.
std::string list_record(double freq, int hap, int step, int seg, int locus,
                        const std::string& alleles) {
  // The fields end at columns 10, 20, 30, 33, 36, 43, 51 and 57, and the alleles begin in column
  // 59 after one blank. Tests that overwrite a field rely on this: replace(51, 6, ...) hits
  // columns 52-57, the length. The chromosome field is 1 for every record, also for loci of
  // chromosome 2.
  Fixed f;
  f.F(10, 5, freq).F(10, 5, freq).I(10, hap).I(3, 1).I(3, step).I(7, seg).I(8, locus);
  f.I(6, static_cast<int64_t>(alleles.size()));
  // A record without alleles ends at column 57, right after its length, which lets a test put any
  // length into it without leaving stray digits behind.
  if (!alleles.empty()) f.X(1).A(alleles);
  return f.str() + "\n";
}
// A record of zeros but for the step field, which holds the step that follows. Haplotype number 0
// is what tells it from a real record.
std::string list_separator(int next_step) {
  return Fixed()
             .F(10, 5, 0)
             .F(10, 5, 0)
             .I(10, 0)
             .I(3, 0)
             .I(3, next_step)
             .I(7, 0)
             .I(8, 0)
             .I(6, 0)
             .str() +
         "\n";
}
// The segments field is the size of haps, so a test makes a record of the wrong length just by
// passing fewer numbers: three numbers give a record that says 3 segments.
std::string found_record(int id, int pnt, int step, const std::vector<int>& haps) {
  Fixed f;
  f.I(10, id).I(2, pnt).I(3, step).I(6, static_cast<int64_t>(haps.size())).X(3);
  for (int h : haps) f.X(1).I0(h);
  return f.str() + "\n";
}
// Ends with the segments field at 0 and no haplotype numbers; as in the list, the step field names
// the step that follows.
std::string found_separator(int next_step) {
  return Fixed().I(10, 0).I(2, 0).I(3, next_step).I(6, 0).str() + "\n";
}

// Step 1 with maxlen 3: four segments of three loci starting at loci 1, 4, 7 and 10.
const std::string kStep1List =
    list_record(50, 1, 1, 1, 1, "000") + list_record(50, 3, 1, 1, 1, "222") +
    list_record(100, 2, 1, 2, 4, "020") + list_record(100, 1, 1, 3, 7, "111") +
    list_record(100, 4, 1, 4, 10, "202");

// A run state after start-up, with the prior files that a test gives it.
struct PriorRun {
  // rs and files refer into run, so run has to be declared before them, and a copied PriorRun
  // would still refer to the state of the one it was copied from.
  InputRun run;
  RunState& rs = run.rs;
  Files& files = run.files;

  // The defaults give 12 loci and at most 4 haplotypes in a segment, which is where the bounds
  // 1..4 for hap_# and the 12 in the expected messages come from.
  explicit PriorRun(int loci_per_chromosome = 6, int maxhap = 4) {
    rs.opt.maxhap = maxhap;
    rs.steps = 2;
    run.start(map_text(loci_per_chromosome), kPedigree, "");
  }
  // Passing nullopt for found leaves foundpriors unopened, which is how a test stands for a run
  // without that file; an empty string instead gives a file with nothing in it.
  void priors(const std::string& list, const std::optional<std::string>& found,
              const std::string& xseg = "           7 high-density genotypes in reference\n") {
    run.open_input(run.files.listpriors, "hap.listpriors", list);
    if (found) run.open_input(run.files.foundpriors, "hap.foundpriors", *found);
    run.open_input(run.files.xseg_in, "hap.Xseg", xseg);
    rs.haveprior = true;
  }
  // A step as the driver sets it up before its prior records.
  void begin_step(int32_t step, int32_t maxlen) {
    // The step and maxlen must be set before segment_genome, and the tables are sized after it,
    // once the segments are known. With 12 loci, maxlen 3 gives four segments and maxlen 2 gives
    // six.
    rs.step = step;
    rs.seg.maxlen = maxlen;
    segment_genome(rs);
    write_segmentation(rs, step_role(rs), files.log);
    size_step_tables(rs);
  }
  // The step's prior records; returns the log mark taken after the segmentation's lines.
  size_t step(int32_t step, int32_t maxlen) {
    // Because the mark comes after begin_step, entry 0 of log_since(mark) is the count of list
    // records and entry 2 the count of found records, with a blank line after each.
    begin_step(step, maxlen);
    const size_t mark = run.mark();
    read_step_priors(rs, step_role(rs), files.listpriors, files.foundpriors, files.log);
    return mark;
  }
  // Indices start at 1, and the string is as long as the segment is now, so a record that changed
  // a segment's length would show up here as well.
  std::string alleles(int32_t h, int32_t s) {
    std::string a;
    for (long i = 1; i <= rs.seg.seglen(s); ++i)
      a.push_back(static_cast<char>('0' + rs.st.haps(i, h, s)));
    return a;
  }
};

// Only the first line is kept, so the items have to fit in 80 columns. The loci message takes 1 +
// 51 columns of text and 12 for each of its two numbers, 76 in all.
std::string free_line(std::initializer_list<FreeItem> items) { return free_lines(items)[0]; }

// The text of a stop's log lines, each without the blank that a free-form text begins with.
std::string stop_text(const RunError& e) {
  // A message longer than 79 characters is cut over several log lines, each with its own leading
  // blank. Dropping that blank and joining the pieces gives the message back whole, so a test can
  // compare it as one string. A line must hold at least one character, since substr(1) throws on
  // an empty one.
  std::string text;
  for (const std::string& l : e.log_lines) text += l.substr(1);
  return text;
}

// Counting covers the records of the first step only and ends at the separator. An ID that the
// pedigree lacks is counted too: five records include the one of 999.
TEST(WarmStart, CountsPriorAnimalsAndReadsTheReferenceSize) {
  struct Case {
    const char* what;
    std::optional<std::string> found;
    int32_t count;
  } cases[] = {
      {"missing file", std::nullopt, 0},
      {"one head line", std::string("             2 steps\n"), 0},
      {"head lines only", std::string(kFoundHead), 0},
      {"five records of step 1, then step 2",
       kFoundHead + found_record(101, 1, 1, {1}) + found_record(101, 2, 1, {1}) +
           found_record(102, 1, 1, {1}) + found_record(102, 2, 1, {1}) +
           found_record(999, 1, 1, {1}) + found_separator(2) + found_record(101, 1, 2, {1}),
       5},
      // A record of many segments goes on over further lines, which are no records.
      {"a record over two lines",
       std::string(kFoundHead) + "       101 1  1     4    1 1\n 2 1\n" +
           found_record(101, 2, 1, {1, 1, 1, 1}),
       2},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(kListHead, c.found,
             "          37 high-density genotypes in reference\n"
             "          12 segment where X-specific loci begin\n");
    const size_t mark = p.run.mark();
    count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log);
    // Each animal has two records, one for each side, so the log shows half the count in whole
    // numbers: 5 / 2 gives 2.
    EXPECT_EQ(
        p.run.log_since(mark),
        (std::vector<std::string>{free_line({c.count / 2, " animals with data in hap.foundpriors"}),
                                  free_line({37, " high-density animals in prior data"})}))
        << c.what;
    // The state keeps the undivided count, here 5 and not 4, since the haplotype counts of each
    // step are percentages of the records and not of the animals.
    EXPECT_EQ(p.rs.nprior_real, static_cast<double>(c.count)) << c.what;
    EXPECT_EQ(p.rs.nhd, 37) << c.what;
  }
}

// In the last case the two records pass for the two head lines. The line "2 steps" is then taken
// as a record, with 2 as the ID and the word where pnt belongs.
TEST(WarmStart, StartUpReadingErrorsAreTextLayerErrors) {
  struct Case {
    std::string found, xseg, file, says;
  } cases[] = {
      {kFoundHead, "", "hap.Xseg", "end of file"},
      {kFoundHead + found_record(101, 1, 1, {1}) + "       102 1\n", "1\n", "hap.foundpriors",
       "end of file"},
      // A single-step run writes its distributed ungenotyped animals before the head lines: the
      // head line ending in "steps" is then read as a record.
      {found_record(104, 1, 1, {1}) + found_record(104, 2, 1, {1}) + kFoundHead, "1\n",
       "hap.foundpriors", "'steps' is not a 32-bit integer"},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(kListHead, c.found, c.xseg);
    const auto stop = stop_of(
        [&] { count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log); });
    ASSERT_TRUE(stop.has_value()) << c.file;
    EXPECT_EQ(stop->kind, StopKind::fatal);
    EXPECT_NE(stop->message.find(c.says), std::string::npos) << stop->message;
    EXPECT_NE(stop->message.find(c.file), std::string::npos) << stop->message;
  }
}

TEST(WarmStart, AFieldThatIsNoNumberIsAConversionError) {
  // Both records start out valid and keep their width: the replacements are exactly ten
  // characters, over columns 1-10 and 21-30, so the other fields stay in their columns and only
  // the named one can fail.
  std::string freq = list_record(100, 1, 1, 1, 1, "000"), hap = freq;
  freq.replace(0, 10, "  12.5.000");
  hap.replace(20, 10, "       1x ");
  struct Case {
    std::string list, found, says;
  } cases[] = {
      {freq, "", "the hap_freq field (columns 1-10) is not a number in file"},
      {hap, "", "the hap_# field (columns 21-30) is not a 32-bit integer in file"},
      {kStep1List, "       101 1  1     4    1 1 one 1\n", "'one' is not a 32-bit integer"},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(kListHead + c.list, kFoundHead + c.found);
    // This runs outside stop_of, so counting must get past the word "one" among the haplotype
    // numbers; that word is refused only when the step itself is read.
    count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log);
    const auto stop = stop_of([&] { p.step(1, 3); });
    ASSERT_TRUE(stop.has_value()) << c.says;
    EXPECT_EQ(stop->kind, StopKind::fatal);
    EXPECT_NE(stop->message.find(c.says), std::string::npos) << stop->message;
    EXPECT_NE(stop->message.find(", line 3"), std::string::npos) << stop->message;
  }
}

TEST(WarmStart, EachStepReadsItsLibraryCountsAndPairs) {
  PriorRun p;
  // Step 2 (maxlen 2, six segments of two loci): a record with the step field 1 counts as one of
  // step 2, and segments 2 and 3 trade their first loci while their lengths stay.
  std::string list = kListHead + kStep1List + list_separator(2);
  // The first loci come out as 1, 5, 3, 7, 9 and 11. When the record of segment 2 names locus 5,
  // segment 3 still starts there by the segmentation, and the step must be accepted all the same.
  for (int s = 1; s <= 6; ++s)
    list += list_record(100, 1, s == 3 ? 1 : 2, s, s == 2 ? 5 : s == 3 ? 3 : 2 * s - 1, "02");
  // These are numbers as the list gives them, not places in the library. In segment 1 the list
  // holds numbers 1 and 3, so a 3 here means the second haplotype of that segment.
  const std::string found = kFoundHead + found_record(101, 1, 1, {1, 2, 1, 4}) +
                            found_record(101, 2, 1, {3, 0, 2, 3}) +
                            found_record(999, 1, 1, {3, 2, 1, 4}) + found_separator(2) +
                            found_record(103, 2, 2, {1, 1, 1, 1, 1, 1});
  p.priors(list, found);
  count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log);
  // Two records of 101 and one of 999; the one of 103 belongs to step 2 and lies behind the
  // separator.
  ASSERT_EQ(p.rs.nprior_real, 3.0);

  // The 3 found records in the log include the one of 999, although nothing is stored for it.
  size_t mark = p.step(1, 3);
  EXPECT_EQ(p.run.log_since(mark),
            (std::vector<std::string>{
                free_line({5, " records read from hap.listpriors (unit 15)"}), " ",
                free_line({3, " records read from hap.foundpriors (unit 16)"}), " "}));
  const StepTables& st = p.rs.st;
  // Haplotypes numbered in record order; counts 50 % and 100 % of 3 copies, rounded.
  EXPECT_EQ(p.alleles(1, 1), "000");
  EXPECT_EQ(p.alleles(2, 1), "222");
  EXPECT_EQ(p.alleles(1, 2), "020");
  EXPECT_EQ(p.alleles(1, 3), "111");
  EXPECT_EQ(p.alleles(1, 4), "202");
  // The count is hap_freq / 100 times nprior_real: 50 % of 3 is 1.5 and becomes 2, so the two
  // counts of a segment may add up to more than 3.
  EXPECT_EQ(st.hapcount(1, 1), 2);
  EXPECT_EQ(st.hapcount(2, 1), 2);
  EXPECT_EQ(st.hapcount(1, 2), 3);
  EXPECT_EQ(st.hapcount(3, 1), 0);
  EXPECT_EQ((std::vector<int32_t>{st.nhaps(1), st.nhaps(2), st.nhaps(3), st.nhaps(4)}),
            (std::vector<int32_t>{2, 1, 1, 1}));
  // hapord takes the list's number and the segment and gives the library number, 0 where the list
  // has no such haplotype. Number 3 of segment 1 is its second record, so it maps to 2.
  EXPECT_EQ(st.hapord(1, 1), 1);
  EXPECT_EQ(st.hapord(3, 1), 2);
  EXPECT_EQ(st.hapord(2, 2), 1);
  EXPECT_EQ(st.hapord(4, 4), 1);
  // Animal 101 (number 1) through the mapping; a number not listed gives 0; ID 999 is skipped.
  auto pairs = [&](int32_t side, int32_t a) {
    std::vector<int32_t> v;
    for (long s = 1; s <= p.rs.seg.nseg; ++s) v.push_back(st.pnthap(side, a, s));
    return v;
  };
  EXPECT_EQ(pairs(1, 1), (std::vector<int32_t>{1, 1, 1, 1}));
  // The record was 3, 0, 2, 3. Number 3 of segment 1 maps to 2, the 0 stays 0, and segments 3 and
  // 4 list no haplotype with the numbers 2 and 3.
  EXPECT_EQ(pairs(2, 1), (std::vector<int32_t>{2, 0, 0, 0}));
  EXPECT_EQ(pairs(1, 2), (std::vector<int32_t>{0, 0, 0, 0}));

  // Step 2 starts from empty tables. Assigning to the member keeps the object in place, so st and
  // the pairs lambda go on to read the new step's tables.
  p.rs.st = StepTables{};
  mark = p.step(2, 2);
  EXPECT_EQ(p.run.log_since(mark).at(0),
            free_line({6, " records read from hap.listpriors (unit 15)"}));
  EXPECT_EQ(p.run.log_since(mark).at(2),
            free_line({1, " records read from hap.foundpriors (unit 16)"}));
  EXPECT_EQ(p.rs.st.nhaps(3), 1);
  // The segmentation alone would start segment 2 at locus 3 and segment 3 at locus 5; the first
  // loci named by the records replace those.
  EXPECT_EQ(p.rs.seg.segstart(2), 5);
  EXPECT_EQ(p.rs.seg.segstart(3), 3);
  EXPECT_EQ(p.rs.seg.seglen(2), 2);
  EXPECT_EQ(pairs(2, 3), (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
}

// The case of 2.5 tells this rounding from rounding half to even, which would give 2; for 1.5 both
// give 2.
TEST(WarmStart, CountsAreHapFreqTimesNpriorRoundedHalfAwayFromZero) {
  struct Case {
    const char* hap_freq;  // columns 1-10 as they stand in the file
    int32_t nprior;
    int32_t count;
  } cases[] = {
      {"  12.50000", 20, 3},  // 2.5
      {"   0.00001", 20, 0},
      {"   1250000", 20, 3},  // no decimal point: the last five digits are
                              // decimals
      {"  12.49999", 20, 2},
      {"   1.25E+1", 20, 3},
      {"          ", 20, 0},
      {" 100.00000", 7, 7},
      {"  37.50000", 4, 2},  // 1.5
  };
  for (const Case& c : cases) {
    // Two loci per chromosome make 4 loci in two segments. The second record is needed although
    // its count is not looked at: without it the list would cover 2 of the 4 loci and the run
    // would stop.
    PriorRun p(2);
    // One segment per chromosome (maxlen 2), the first record's hap_freq replaced.
    std::string first = list_record(0, 1, 1, 1, 1, "02");
    first.replace(0, 10, c.hap_freq);
    p.priors(kListHead + first + list_record(100, 1, 1, 2, 3, "20"), std::nullopt);
    // Set by hand in place of count_prior_animals, so that each case chooses its own number of
    // records without a found file.
    p.rs.nprior_real = c.nprior;
    p.step(1, 2);
    EXPECT_EQ(p.rs.st.hapcount(1, 1), c.count) << c.hap_freq;
  }
}

TEST(WarmStart, TheSeparatorEndsAStepAndIsConsumed) {
  // Step 2 holds two haplotypes of segment 1; without separators its first record ends step 1's
  // reading and is lost, so the second becomes haplotype 1.
  const std::string step2 = list_record(60, 1, 2, 1, 1, "0") + list_record(40, 2, 2, 1, 1, "2") +
                            list_record(100, 1, 2, 2, 2, "0") + list_record(100, 1, 2, 3, 3, "2") +
                            list_record(100, 1, 2, 4, 4, "0");
  struct Case {
    bool separators;
    int32_t step2_records;
    const char* hap1;
  } cases[] = {{true, 5, "0"}, {false, 4, "2"}};
  for (const Case& c : cases) {
    PriorRun p(2);
    const std::string one = list_record(100, 1, 1, 1, 1, "02") + list_record(100, 1, 1, 2, 3, "22");
    p.priors(kListHead + one + (c.separators ? list_separator(2) : "") + step2, std::nullopt);
    p.step(1, 2);
    // The tables of step 1 are dropped, but the reading place in the list is kept, so this second
    // call goes on from where step 1 stopped.
    p.rs.st = StepTables{};
    // maxlen 1 on two chromosomes of two loci: four segments.
    const size_t mark = p.step(2, 1);
    EXPECT_EQ(p.run.log_since(mark).at(0),
              free_line({c.step2_records, " records read from hap.listpriors (unit 15)"}));
    EXPECT_EQ(p.alleles(1, 1), c.hap1) << c.separators;
  }
}

// The loci are summed once for each run of records with the same segment, not once for each
// record. The two neighbouring records of segment 1 add 3, but a later record of segment 1 opens a
// new run and adds 3 again: 12 + 3 = 15.
TEST(WarmStart, LociAndSegmentCountsThatDisagreeStopTheRun) {
  struct Case {
    const char* what;
    std::string list, found, message;
    std::string reason;  // the line on standard error names the place
  } cases[] = {
      {"no records for the step", kListHead, kFoundHead,
       free_line({"Loci in chromosome.data and hap.listpriors disagree", 12, 0}),
       "segfill: hap.listpriors, line 2: Loci in chromosome.data and hap.listpriors disagree 12 "
       "0 (no record of step 1 before the end of the file after line 2)"},
      {"segment 1 split into two runs", kListHead + kStep1List + list_record(10, 2, 1, 1, 1, "020"),
       kFoundHead, free_line({"Loci in chromosome.data and hap.listpriors disagree", 12, 15}),
       "segfill: hap.listpriors, line 3: Loci in chromosome.data and hap.listpriors disagree 12 "
       "15 (the "},
      {"three segments in a record of a four-segment step", kListHead + kStep1List,
       kFoundHead + found_record(101, 1, 1, {1, 1, 1}),
       free_line({"Number of segments differ in hap.foundpriors", 3, 4}),
       "segfill: hap.foundpriors, line 3, animal 101: Number of segments differ in "
       "hap.foundpriors 3 4 (field segments: expected the 4 segments of step 1, found 3)"},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(c.list, c.found);
    count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log);
    const auto stop = stop_of([&] { p.step(1, 3); });
    ASSERT_TRUE(stop.has_value()) << c.what;
    EXPECT_EQ(stop->kind, StopKind::status) << c.what;
    EXPECT_EQ(stop->status, kStatusDataError) << c.what;
    EXPECT_EQ(stop->log_lines, std::vector<std::string>{c.message}) << c.what;
    // Only the start is compared, so an expected reason may break off early, as the one ending in
    // "(the " does.
    EXPECT_EQ(stop_reason(*stop).rfind(c.reason, 0), 0u) << stop_reason(*stop);
    // The record of the wrong length stored nothing.
    EXPECT_EQ(p.rs.st.pnthap(1, 1, 1), 0) << c.what;
  }
}

// Each row: a record of one file, and the refusal naming its line and field.
TEST(WarmStart, RefusesEveryRecordThatWouldWriteOutsideATable) {
  const std::string five_runs_of_seg1 =
      list_record(20, 1, 1, 1, 1, "000") + list_record(20, 2, 1, 1, 1, "000") +
      list_record(20, 3, 1, 1, 1, "000") + list_record(20, 4, 1, 1, 1, "000") +
      list_record(20, 4, 1, 1, 1, "000");
  std::string short_line = list_record(100, 1, 1, 1, 1, "02");
  // The length now says 3 while two alleles follow, in columns 59 and 60, so the reader finds the
  // line's end in column 61.
  short_line.replace(51, 6, "     3");
  // A row spoils one file and leaves the other valid. The bad record comes before the good ones of
  // step 1, so it is the first fault met. The upper bound for locus follows from the segment's
  // length: 12 - 3 + 1 = 10 is the last place where three loci fit.
  struct Case {
    const char* what;
    std::string list;   // after the head lines; the rest of step 1 follows
    std::string found;  // after the head lines
    std::string message;
  } cases[] = {
      {"seg 0", list_record(100, 1, 1, 0, 1, "000"), "",
       "hap.listpriors, line 3: field seg: expected 1..4, found 0"},
      {"seg above nseg", list_record(100, 1, 1, 5, 1, "000"), "",
       "hap.listpriors, line 3: field seg: expected 1..4, found 5"},
      {"lngth below 0", list_record(100, 1, 1, 1, 1, "").replace(51, 6, "    -1"), "",
       "hap.listpriors, line 3: field lngth: expected 0..3, found -1"},
      {"lngth above maxlen", list_record(100, 1, 1, 1, 1, "0000"), "",
       "hap.listpriors, line 3: field lngth: expected 0..3, found 4"},
      {"more than maxhap records in a run", five_runs_of_seg1, "",
       "hap.listpriors, line 7: field seg: expected at most 4 records in a run of segment 1, "
       "found record 5 of the run"},
      {"hap_# below 0", list_record(100, -1, 1, 1, 1, "000"), "",
       "hap.listpriors, line 3: field hap_#: expected 1..4, found -1"},
      // An earlier run never lists number 0, which stands for no haplotype.
      {"hap_# 0", list_record(100, 0, 1, 1, 1, "000"), "",
       "hap.listpriors, line 3: field hap_#: expected 1..4, found 0"},
      {"hap_# above maxhap", list_record(100, 5, 1, 1, 1, "000"), "",
       "hap.listpriors, line 3: field hap_#: expected 1..4, found 5"},
      {"locus 0", list_record(100, 1, 1, 1, 0, "000"), "",
       "hap.listpriors, line 3: field locus: expected 1..10 (segment 1 holds 3 loci), found 0"},
      {"segment past the last locus", list_record(100, 1, 1, 4, 11, "000"), "",
       "hap.listpriors, line 3: field locus: expected 1..10 (segment 4 holds 3 loci), found 11"},
      {"allele digit 3", list_record(100, 1, 1, 1, 1, "030"), "",
       "hap.listpriors, line 3: field haplotypes: expected an allele digit 0, 1 or 2 in column "
       "60, found '3'"},
      {"blank allele", list_record(100, 1, 1, 1, 1, "0 0"), "",
       "hap.listpriors, line 3: field haplotypes: expected an allele digit 0, 1 or 2 in column "
       "60, found ' '"},
      {"line ends before its alleles", short_line, "",
       "hap.listpriors, line 3: field haplotypes: expected an allele digit 0, 1 or 2 in column "
       "61, found the end of the line"},
      {"hap_freq above 100", list_record(100.5, 1, 1, 1, 1, "000"), "",
       "hap.listpriors, line 3: field hap_freq: expected a percentage 0..100, found 100.50000"},
      {"hap_freq below 0", list_record(-1, 1, 1, 1, 1, "000"), "",
       "hap.listpriors, line 3: field hap_freq: expected a percentage 0..100, found -1.00000"},
      {"pnt 0", "", found_record(101, 0, 1, {1, 1, 1, 1}),
       "hap.foundpriors, line 3: field pnt: expected 1 or 2, found 0"},
      {"pnt 3", "", found_record(101, 3, 1, {1, 1, 1, 1}),
       "hap.foundpriors, line 3: field pnt: expected 1 or 2, found 3"},
      {"haplotype number above maxhap, on the record's second line", "",
       "       101 1  1     4    1 1\n 1 5\n",
       "hap.foundpriors, line 4: field haplotypes: expected a haplotype number 0..4 for segment "
       "4, found 5"},
      {"haplotype number below 0", "", found_record(101, 1, 1, {-1, 1, 1, 1}),
       "hap.foundpriors, line 3: field haplotypes: expected a haplotype number 0..4 for segment "
       "1, found -1"},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(kListHead + c.list + kStep1List, kFoundHead + c.found);
    count_prior_animals(p.rs, p.files.foundpriors, p.files.xseg_in, p.files.log);
    // Kept outside stop_of, so that a stop while the step is set up cannot pass for the refusal of
    // a record.
    p.begin_step(1, 3);
    const auto stop = stop_of([&] {
      read_step_priors(p.rs, step_role(p.rs), p.files.listpriors, p.files.foundpriors, p.files.log);
    });
    ASSERT_TRUE(stop.has_value()) << c.what;
    EXPECT_EQ(stop->kind, StopKind::status) << c.what;
    EXPECT_EQ(stop->status, kStatusDataError) << c.what;
    // The whole text is compared, so the file, line, field, expected range and value found are all
    // fixed by these rows.
    EXPECT_EQ(stop_text(*stop), c.message) << c.what;
  }
}

// The message names the line of the segment that was moved, even when the record of the segment it
// collides with comes later in the file. Trading places is allowed, as step 2 of
// EachStepReadsItsLibraryCountsAndPairs does, because no locus is shared once its records have
// been read.
TEST(WarmStart, RefusesFirstLociThatMakeTwoSegmentsShareALocus) {
  // Segments of three loci at 1, 4, 7, 10: moving segment 2 to locus 5 covers locus 7 of segment
  // 3, whatever order the records come in.
  struct Case {
    std::string list, message;
  } cases[] = {
      {list_record(100, 1, 1, 1, 1, "000") + list_record(100, 1, 1, 2, 5, "000") +
           list_record(100, 1, 1, 3, 7, "000") + list_record(100, 1, 1, 4, 10, "000"),
       "hap.listpriors, line 4: field locus: expected a first locus that keeps segment 2 off the "
       "loci of segment 3 (7..9), found 5"},
      {list_record(100, 1, 1, 4, 10, "000") + list_record(100, 1, 1, 3, 7, "000") +
           list_record(100, 1, 1, 2, 5, "000") + list_record(100, 1, 1, 1, 1, "000"),
       "hap.listpriors, line 5: field locus: expected a first locus that keeps segment 2 off the "
       "loci of segment 3 (7..9), found 5"},
      // Segment 1 moved onto segment 2's loci, which its record names first.
      {list_record(100, 1, 1, 2, 4, "000") + list_record(100, 1, 1, 1, 4, "000") +
           list_record(100, 1, 1, 3, 7, "000") + list_record(100, 1, 1, 4, 10, "000"),
       "hap.listpriors, line 4: field locus: expected a first locus that keeps segment 1 off the "
       "loci of segment 2 (4..6), found 4"},
  };
  for (const Case& c : cases) {
    PriorRun p;
    p.priors(kListHead + c.list, std::nullopt);
    p.begin_step(1, 3);
    const auto stop = stop_of([&] {
      read_step_priors(p.rs, step_role(p.rs), p.files.listpriors, p.files.foundpriors, p.files.log);
    });
    ASSERT_TRUE(stop.has_value()) << c.message;
    EXPECT_EQ(stop->status, kStatusDataError);
    EXPECT_EQ(stop_text(*stop), c.message);
  }
}

TEST(WarmStart, ALengthBeyondTheMapIsRefusedWhereTheSegmentLengthAllowsIt) {
  // Chromosomes of one locus and maxlen 3: a record of three alleles fits haps but not hapread.
  PriorRun p(1);
  p.priors(kListHead + list_record(100, 1, 1, 1, 1, "000"), std::nullopt);
  p.begin_step(1, 3);
  const auto stop = stop_of([&] {
    read_step_priors(p.rs, step_role(p.rs), p.files.listpriors, p.files.foundpriors, p.files.log);
  });
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->status, kStatusDataError);
  // The upper bound is the smaller of maxlen and the number of loci in the map, here 2; with 12
  // loci and the same maxlen the range reads 0..3.
  EXPECT_EQ(stop_text(*stop), "hap.listpriors, line 3: field lngth: expected 0..2, found 3");
}

}  // namespace
}  // namespace segfill::testing
