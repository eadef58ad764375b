// hap.list, hap.found and the standard-output table, on a run state filled by hand.
#include "io/hap_listings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/haplotype_listings.hpp"
#include "io/files.hpp"
#include "tests/hand_built_segments.hpp"

namespace segfill {
namespace {

// Each test fills the run state through build and set_hap, calls a writer of the listings and
// reads the text back with lines, so build must come first: it sizes the tables and opens the
// files that the other helpers use.
class Listings : public ::testing::Test {
 protected:
  // The process ID and the test's name make the folder unique, so tests running at once in
  // separate processes do not write over each other; a leftover folder of the same name is emptied
  // first.
  Listings()
      : dir_(std::filesystem::temp_directory_path() /
             ("segfill_listings_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    testing::use_runtime_team(rs);
  }
  ~Listings() override {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // nseg segments of len loci on chromosome 1, nped animals with IDs 10, 11, ...
  void build(int32_t nseg, int32_t len, int32_t maxhap, int32_t nped, int32_t listout,
             int32_t steps) {
    // The locus and animal counts are set before the call that sizes the tables, and the tables
    // exist before anything is stored in them.
    rs.map.nloci = nseg * len;
    rs.an.maxped = rs.an.nped = nped;
    rs.an.hashsize = 2 * nped;
    size_animal_and_locus_tables(rs);
    for (int32_t a = 1; a <= nped; ++a) rs.an.animid(a) = 9 + a;
    rs.seg.nseg = nseg;
    // Entry 0 acts as a segment of length 1 ahead of the first, so the recurrence needs no special
    // case: with len 2, segment 1 starts at locus 1 and segment 2 at locus 3.
    rs.seg.seglen(0) = 1;
    for (int32_t s = 1; s <= nseg; ++s) {
      rs.seg.segstart(s) = rs.seg.segstart(s - 1) + rs.seg.seglen(s - 1);
      rs.seg.seglen(s) = len;
      rs.seg.segchrom(s) = 1;
    }
    rs.seg.maxlen = len;
    rs.opt.maxhap = maxhap;
    rs.opt.listout = listout;
    rs.steps = steps;
    rs.step = 1;
    size_step_tables(rs);
    clear_step_tables(rs);
    files.log.open(path("log"));
    // With listout 0 neither listing is opened, which lets a test check that no such file appears.
    if (listout != 0) {
      files.hap_list.open(path("hap.list"));
      files.hap_found.open(path("hap.found"));
    }
  }
  void set_hap(long s, int32_t h, const std::string& alleles, int32_t count) {
    // Character i of the string is the allele at the segment's locus i + 1, as a digit. A string
    // shorter than the segment leaves the remaining loci as they were.
    for (size_t i = 0; i < alleles.size(); ++i)
      set_hap_allele(rs.st, static_cast<long>(i) + 1, h, s, static_cast<int8_t>(alleles[i] - '0'));
    rs.st.hapcount(h, s) = count;
    // nhaps only rises here, so haplotypes may be set in any order; numbers skipped below h still
    // count as present.
    rs.st.nhaps(s) = std::max(rs.st.nhaps(s), h);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> lines(const std::string& name) {
    // The files are still open when a test reads them, so buffered text is flushed first and the
    // file is sought under its partial name. A file that was never opened yields an empty vector.
    for (OutFile* f : {&files.log, &files.hap_list, &files.hap_found}) f->flush();
    std::ifstream in(path(partial_name(name)));
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  RunState rs;
  Files files;

 private:
  std::filesystem::path dir_;
};

TEST_F(Listings, FrequenciesAreSinglePrecisionQuotientsSummedInDouble) {
  // Counts 7, 0, 5, 1 by position (T = 13), in a search order that is not the identity.
  build(1, 3, 5, 0, 1, 1);
  // 7/13 in single precision is about 0.53846157, so the running total prints 53.84616 while the
  // haplotype's own share prints 53.84615. Haplotype 2 has count 0 and must not be listed.
  set_hap(1, 4, "012", 7);
  set_hap(1, 2, "222", 0);
  set_hap(1, 1, "210", 5);
  set_hap(1, 3, "101", 1);
  // hapord maps position to haplotype number. hap.list shows the number (4, 1, 3), while the log
  // table shows the position (1, 3, 4).
  const int32_t order[] = {4, 2, 1, 3, 5};
  for (int32_t p = 1; p <= 5; ++p) rs.st.hapord(p, 1) = order[p - 1];
  rs.highest_listed = 9;  // the step before's
  write_haplotype_listings(rs, files, step_role(rs));

  EXPECT_EQ(lines("hap.list"),
            (std::vector<std::string>{
                "                                 1 steps",
                "  hap_freq  tot_freq    hap_# chro step seg   locus  lngth  haplotypes",
                "  53.84615  53.84616         4  1  1      1       1     3 012",
                "  38.46154  92.30770         1  1  1      1       1     3 210",
                "   7.69231 100.00000         3  1  1      1       1     3 101",
            }));
  EXPECT_EQ(lines("hap.found"), (std::vector<std::string>{
                                    "            1 steps",
                                    "  animal  pnt step segments haplotypes",
                                }));
  // Position 2 is skipped and keeps its number.
  EXPECT_EQ(lines("log"), (std::vector<std::string>{
                              " ",
                              "    hap   freq  haplotype",
                              "      1      7  012",
                              "      3      5  210",
                              "      4      1  101",
                          }));
  EXPECT_EQ(rs.st.nhaps(1), 3);
  // The 9 set beforehand is gone: the value is replaced by this step's, not kept as a running
  // maximum.
  EXPECT_EQ(rs.highest_listed, 4);
}

TEST_F(Listings, GenotypedAnimalsAreRecountedAndWrittenInAnimalOrder) {
  // Animals 1 and 3 genotyped, 2 not; segment 1 holds haplotypes 1 and 2 with counts 1 and 0.
  build(2, 2, 4, 3, 1, 1);
  set_hap(1, 1, "00", 1);
  set_hap(1, 2, "22", 0);
  set_hap(2, 1, "02", 0);
  // The record numbers run against the animal order, so output in record order would put ID 12
  // before ID 10 and fail.
  rs.an.genorec(1) = 2;
  rs.an.genorec(3) = 1;
  rs.st.pnthap(1, 1, 1) = 1;
  rs.st.pnthap(2, 1, 1) = 2;
  rs.st.pnthap(2, 1, 2) = 1;
  rs.st.pnthap(1, 2, 1) = 2;  // ungenotyped: not counted
  rs.st.pnthap(1, 3, 1) = 2;
  rs.mostn = 7;  // the largest library of the step before
  write_haplotype_listings(rs, files, step_role(rs));
  const std::vector<std::string> found = lines("hap.found");
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(found.begin() + 2, found.end()),
            (std::vector<std::string>{
                "        10 1  1     2    1 0",
                "        10 2  1     2    2 1",
                "        12 1  1     2    2 0",
                "        12 2  1     2    0 0",
            }));
  // The animals' pointers are added to the counts already there: haplotype 1 has 1 plus one
  // pointer, haplotype 2 has 0 plus two. Counting the ungenotyped animal 2 would make the latter
  // 3.
  EXPECT_EQ(rs.st.hapcount(1, 1), 2);
  EXPECT_EQ(rs.st.hapcount(2, 1), 2);
  EXPECT_EQ(rs.st.hapcount(1, 2), 1);
  const std::vector<std::string> list = lines("hap.list");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[2], "  50.00000  50.00000         1  1  1      1       1     2 00");
  EXPECT_EQ(list[3], "  50.00000 100.00000         2  1  1      1       1     2 22");
  EXPECT_EQ(list[4], " 100.00000 100.00000         1  1  1      2       3     2 02");
  EXPECT_EQ(rs.highest_listed, 2);
  EXPECT_EQ(rs.mostn, 7);  // left to the step transition
}

TEST_F(Listings, ListoutDecidesWhichLinesEachStepWrites) {
  // Two steps, one haplotype and one genotyped animal. Lines by kind: H head line, R record,
  // S separator; the log shows T for a row of the segment-1 table.
  struct Case {
    int32_t listout;
    const char* list;
    const char* found;
  } cases[] = {
      {1, "HHRSR", "HHRRSRR"},
      {-1, "HHSR", "HHSRR"},
      {0, "", ""},
      {2, "HHS", "HHS"},
  };
  for (const Case& c : cases) {
    build(1, 2, 3, 1, c.listout, 2);
    rs.an.genorec(1) = 1;
    rs.st.pnthap(1, 1, 1) = 1;
    for (rs.step = 1; rs.step <= 2; ++rs.step) {
      // The count goes back to 1 before each step's write, which adds the animal's one pointer;
      // the table therefore shows 2, not a sum over both steps.
      set_hap(1, 1, "02", 1);
      write_haplotype_listings(rs, files, step_role(rs));
    }
    // The first two lines are heads; after them a separator is told from a record by its length
    // alone, as it ends before any alleles or pointers.
    auto kinds = [&](const std::string& name, size_t separator_length) {
      std::string k;
      const std::vector<std::string> v = lines(name);
      for (size_t i = 0; i < v.size(); ++i)
        k += i < 2 ? 'H' : v[i].size() == separator_length ? 'S' : 'R';
      return k;
    };
    EXPECT_EQ(kinds("hap.list", 57), c.list) << c.listout;
    EXPECT_EQ(kinds("hap.found", 21), c.found) << c.listout;
    EXPECT_EQ(exists(partial_name("hap.list")), c.listout != 0);
    EXPECT_EQ(lines("log"), (std::vector<std::string>{" ", " ", "    hap   freq  haplotype",
                                                      "      1      2  02"}))
        << c.listout;
    if (c.listout == 1) {
      // The separator is a record of zeros except for the step number, 2, that of the records it
      // precedes.
      EXPECT_EQ(lines("hap.list")[3], "   0.00000   0.00000         0  0  2      0       0     0");
      EXPECT_EQ(lines("hap.found")[4], "         0 0  2     0");
    }
    // The next case opens the same names, so the files are closed and removed first. Removing a
    // name that does not exist, as after listout 0, is no error.
    files.log.close();
    files.hap_list.close();
    files.hap_found.close();
    for (const char* name : {"log", "hap.list", "hap.found"}) std::filesystem::remove(path(name));
  }
}

TEST_F(Listings, TableRowsStopAtTwentyAndAHundredAlleles) {
  build(1, 120, 25, 0, 0, 1);
  for (int32_t h = 1; h <= 25; ++h) set_hap(1, h, std::string(120, '2'), 1);
  write_haplotype_listings(rs, files, step_role(rs));
  const std::vector<std::string> log = lines("log");
  // One blank line, one head line and 20 of the 25 haplotypes make 22 lines; the cut affects the
  // table only, so nhaps stays 25.
  ASSERT_EQ(log.size(), 22u);
  EXPECT_EQ(log[21], "     20      1  " + std::string(100, '2'));
  EXPECT_EQ(rs.st.nhaps(1), 25);
}

TEST_F(Listings, FoundRecordGoesOnInFurtherLinesPast99999Segments) {
  build(100001, 1, 1, 1, 1, 1);
  rs.st.pnthap(1, 1, 1) = 3;
  // The last two segments carry distinct pointers to show where the line breaks: 99999 pointers of
  // two characters fill the first line, and 100001 - 99999 = 2 go to the second.
  rs.st.pnthap(1, 1, 100000) = 7;
  rs.st.pnthap(1, 1, 100001) = 8;
  write_hap_found_record(rs, step_role(rs), files.hap_found, 1, 1);
  const std::vector<std::string> v = lines("hap.found");
  ASSERT_EQ(v.size(), 2u);
  // The segment count fills its I6 field behind the step: it stands apart, read back free-form.
  EXPECT_EQ(v[0].substr(0, 27), "        10 1  1 100001    3");
  EXPECT_EQ(v[0].size(), 25u + 2 * 99999);
  EXPECT_EQ(v[1], " 7 8");
}

}  // namespace
}  // namespace segfill
