// chromosome.data: the two passes, the XChrom rule, the chip map and the refused layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

template <class T>
std::vector<T> column(const Table2<T>& t, long j, long n) {
  std::vector<T> v;
  for (long i = 1; i <= n; ++i) v.push_back(t(i, j));
  return v;
}
template <class T>
std::vector<T> entries(const Table1<T>& t) {
  return std::vector<T>(t.raw().begin(), t.raw().end());
}

void expect_four_snp_tables(const SnpMap& m) {
  EXPECT_EQ(m.nloci, 4);
  EXPECT_EQ(m.minchrome, 1);
  EXPECT_EQ(m.maxchrome, 2);
  EXPECT_EQ(m.nchip, 2);
  EXPECT_EQ(entries(m.chiplen), (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(column(m.chipmap, 1, 3), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(column(m.chipmap, 2, 3), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(column(m.chipmap, 0, 4), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(column(m.chipmap, 3, 4), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(entries(m.chrfirst), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(entries(m.chrlast), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(entries(m.chrminpos), (std::vector<int32_t>{1000, 300}));
  EXPECT_EQ(entries(m.chrmaxpos), (std::vector<int32_t>{5000, 900}));
  EXPECT_EQ(m.maxloci, 2);
  EXPECT_EQ(m.maxspan, 4001);
}

TEST(SnpMap, FourSnpExampleFillsEveryTableAndLogsTheCount) {
  InputRun run;
  run.map_file(kFourSnps);
  run.read_map();
  expect_four_snp_tables(run.rs.map);
  EXPECT_EQ(run.rs.map.XChrom, 3);  // 0: no X chromosome
  EXPECT_EQ(run.log(),
            (std::vector<std::string>{"           4  loci on            2  chromosomes read from "
                                      "chromosome.data",
                                      " "}));
}

// Free-form records: a record continues on the next line when its line runs out of values,
// values beyond the record's are dropped, commas separate as blanks do. (The marker numbers
// stand on the line of the chip count, since the first pass drops the rest of that line.)
TEST(SnpMap, RecordsSpanLinesAndDropTrailingValues) {
  InputRun run;
  run.map_file(
      "header\n"
      "a 1 1\n"
      "0 1000 2 1 0\n"
      "'b b' 1, 2, 0, 5000, 2, 2, 1 extra values\n"
      "c 2 1 0\n"
      "300 2 0 2\n"
      "d 2 2 0 900 2 3 3 9 9 9\n");
  run.read_map();
  expect_four_snp_tables(run.rs.map);
}

TEST(SnpMap, HeaderOnlyOrEmptyFileHasNoLoci) {
  for (const char* text : {"header only\n", ""}) {
    InputRun run;
    run.map_file(text);
    run.read_map();
    const SnpMap& m = run.rs.map;
    EXPECT_EQ(m.nloci, 0);
    EXPECT_EQ(m.minchrome, 99999);
    EXPECT_EQ(m.maxchrome, 0);
    EXPECT_EQ(m.nchip, 0);
    EXPECT_EQ(run.rs.map.XChrom, 1);
    EXPECT_EQ(m.chrfirst.count() + m.chiplen.count() + m.chipmap.raw().size(), 0u);
    EXPECT_EQ(run.log()[0],
              "           0  loci on            0  chromosomes read from "
              "chromosome.data");
  }
}

TEST(SnpMap, ChromosomesAboveOneKeepTheInitialValuesBelow) {
  InputRun run;
  run.map_file("h\nx 3 1 0 2000000000 0\ny 3 2 0 1500000000 0\n");
  run.read_map();
  const SnpMap& m = run.rs.map;
  EXPECT_EQ(entries(m.chrfirst), (std::vector<int32_t>{99999999, 99999999, 1}));
  EXPECT_EQ(entries(m.chrlast), (std::vector<int32_t>{0, 0, 2}));
  // Locations above 999999999 never lower the initial smallest location.
  EXPECT_EQ(entries(m.chrminpos), (std::vector<int32_t>{999999999, 999999999, 999999999}));
  EXPECT_EQ(m.chrmaxpos(3), 2000000000);
  EXPECT_EQ(m.maxspan, 2000000000 - 999999999 + 1);
}

TEST(SnpMap, XChromRule) {
  struct Case {
    int32_t option;
    const char* map;
    int32_t want;           // XChrom after pass 1, when it goes on
    const char* stop_line;  // the line of the stop, when it stops
  } cases[] = {
      {0, kFourSnps, 3, nullptr},
      {2, kFourSnps, 2, nullptr},  // the last chromosome is the X
      {7, kFourSnps, 7, nullptr},  // above the last: no X chromosome
      {1, kFourSnps, 0, "           1  X must be last chromosome            2"},
      {-1, "header\n", 0, "          -1  X must be last chromosome            0"},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.rs.opt.XChrom = c.option;
    run.map_file(c.map);
    const auto stop =
        run.stop_of([&] { read_snp_map_pass1(run.rs, run.files.chromosome, run.files.log); });
    if (c.stop_line == nullptr) {
      EXPECT_FALSE(stop) << c.option;
      EXPECT_EQ(run.rs.map.XChrom, c.want);
    } else {
      ASSERT_TRUE(stop) << c.option;
      EXPECT_EQ(stop->status, kStatusDataError);
      EXPECT_EQ(run.log().back(), c.stop_line);
    }
  }
}

// Files that break the layout the segmentation rests on, and chips whose marker numbers do not
// run 1, 2, 3, ...: the run stops with status 1 and a message naming the fault.
TEST(SnpMap, RefusesBrokenMaps) {
  struct Case {
    const char* name;
    const char* records;  // after the header line
    std::vector<std::string> lines;
  } cases[] = {
      {"chip count differs",
       "a 1 1 0 10 2 1 1\nb 1 2 0 20 1 2\n",
       {" chromosome.data, line 3: 1 chips, but the first SNP record has 2"}},
      {"negative chip count",
       "a 1 1 0 10 -1\n",
       {" chromosome.data, line 2: chip count -1 is below 0"}},
      {"chromosome 0",
       "a 0 1 0 10 0\n",
       {" chromosome.data, line 2: chromosome 0 is outside 1..99999"}},
      {"chromosome 100000",
       "a 100000 1 0 10 0\n",
       {" chromosome.data, line 2: chromosome 100000 is outside 1..99999"}},
      {"descending",
       "a 2 1 0 10 0\nb 1 1 0 10 0\n",
       {" chromosome.data, line 3: chromosome 1 follows 2: chromosomes must ascend"}},
      {"split",
       "a 1 1 0 10 0\nb 2 1 0 10 0\nc 1 2 0 20 0\n",
       {" chromosome.data, line 4: chromosome 1 follows 2: chromosomes must ascend"}},
      {"gap",
       "a 1 1 0 10 0\nb 3 1 0 10 0\n",
       {" chromosome.data, line 3: chromosome 3 follows 1: no SNP on chromosome 2"}},
      {"negative location",
       "a 1 1 0 -5 0\n",
       {" chromosome.data, line 2: location -5 is outside 0..2147483647"}},
      {"location beyond 32 bits",
       "a 1 1 0 2147483648 0\n",
       {" chromosome.data, line 2: location 2147483648 is outside 0..2147483647"}},
      {"marker skipped",
       "a 1 1 0 10 2 1 1\nb 1 2 0 20 2 2 0\nc 1 3 0 30 2 4 2\n",
       {"           3           4  marker numbers disagree in chromosome.data, chip ",
        "           1"}},
      {"marker repeated",
       "a 1 1 0 10 2 1 1\nb 1 2 0 20 2 2 1\n",
       {"           2           1  marker numbers disagree in chromosome.data, chip ",
        "           2"}},
      {"last record cut short",
       "a 1 1 0 10 2 1 1\nb 1 2 0 20 2 2",
       {" chromosome.data, line 3: the file ends before the marker numbers of SNP 2"}},
      // Refused by the first pass, before a chip map of that many chips is sized.
      {"chip count beyond the file",
       "a 1 1 0 10 700000000 1 1\nb 1 2 0 20 700000000 2 2\n",
       {" chromosome.data, line 3: the file ends before the marker numbers of SNP 1"}},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.map_file(std::string("header\n") + c.records);
    const size_t before = run.mark();
    const auto stop = run.stop_of([&] { run.read_map(); });
    ASSERT_TRUE(stop) << c.name;
    EXPECT_EQ(stop->kind, StopKind::status) << c.name;
    EXPECT_EQ(stop->status, kStatusDataError) << c.name;
    std::vector<std::string> got = run.log_since(before);
    // Pass 1 of a map that it accepts writes its count line first.
    if (!got.empty() && got.front().find("loci on") != std::string::npos) got.erase(got.begin());
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(SnpMap, ValueThatIsNoNumberIsATextLayerError) {
  for (const char* records : {"a 1 x 0 10 0\n", "a 1 1 0 10 1 y\n"}) {
    InputRun run;
    run.map_file(std::string("header\n") + records);
    const auto stop = run.stop_of([&] { run.read_map(); });
    ASSERT_TRUE(stop) << records;
    EXPECT_EQ(stop->kind, StopKind::fatal);
    EXPECT_NE(stop->message.find("chromosome.data, line 2"), std::string::npos) << stop->message;
  }
}

}  // namespace
}  // namespace segfill::testing
