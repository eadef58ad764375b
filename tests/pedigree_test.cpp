// pedigree.file and the ID hash table: probe sequence, table size, counts, dates, parents and
// the refusals of duplicate IDs and of an unsorted genotypes.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/input_fixture.hpp"

namespace segfill::testing {
namespace {

// Owns one ID table with the size and count that NHASH takes on each call, so a test can watch
// count change as IDs are stored or the table is cleared.
struct HashTable {
  RunDir dir;
  OutFile log;
  Table1<int32_t> idhash;
  int32_t size = 0, count = 0;
  explicit HashTable(int32_t slots) : size(slots) {
    log.open(dir.file("run.log"));
    // Slots are numbered from 1, which leaves 0 free as the result for an ID that is not in the
    // table.
    idhash.size({1, slots});
    NHASH(0, HashMode::clear, idhash, size, count);
  }
  int32_t insert(int32_t id) { return NHASH(id, HashMode::insert, idhash, size, count); }
  int32_t find(int32_t id) { return NHASH(id, HashMode::find, idhash, size, count); }
  std::vector<std::string> lines() {
    log.flush();
    return lines_of(dir.get(partial_name("run.log")));
  }
};

TEST(IdHash, ProbeSequenceStartsAtIdTimes433AndStepsBy17) {
  // IDs whose start slot in 10 slots is 4: 433 mod 10 = 3, and -433 has remainder -3.
  HashTable t(10);
  // The start slot is the absolute remainder of ID x 433 by the size, plus 1: 11 x 433 = 4763
  // leaves 3, so slot 4. Adding 17 and wrapping at 10 then visits 4, 1, 8, 5, 2, 9, 6, 3, 10, 7.
  // 17 and 10 share no factor, so the probes reach every slot.
  const int32_t ids[] = {1, -1, 11, 21, 31, 41, 51, 61, 71};
  const int32_t slots[] = {4, 1, 8, 5, 2, 9, 6, 3, 10};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(t.insert(ids[k]), slots[k]) << ids[k];
  EXPECT_EQ(t.count, 9);
  EXPECT_EQ(t.insert(31), 2);  // already stored: found, not stored again
  EXPECT_EQ(t.count, 9);
  EXPECT_EQ(t.find(61), 3);
  EXPECT_EQ(t.find(81), 0);  // absent: meets the free slot 7
  // ID 0 yields slot 0 in both modes and leaves the count alone, so it can never name a stored
  // animal.
  EXPECT_EQ(t.find(0), 0);
  EXPECT_EQ(t.insert(0), 0);
  EXPECT_EQ(t.count, 9);

  // 5000000 x 433 wraps to -2129967296: remainder -296, start slot 297.
  HashTable big(1000);
  // Without the 32-bit wrap the product 2165000000 would leave remainder 0 and start at slot 1, so
  // 297 pins the wrapping arithmetic.
  EXPECT_EQ(big.insert(5000000), 297);
  EXPECT_EQ(big.find(5000000), 297);

  EXPECT_EQ(NHASH(0, HashMode::clear, t.idhash, t.size, t.count), -1);  // clear
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.find(1), 0);
  // Slot 4 held ID 1 before the clear and -1 had been pushed on to slot 1; getting slot 4 now
  // shows that the slots were emptied, not just the count.
  EXPECT_EQ(t.insert(-1), 4);
}

TEST(IdHash, LoadLimitAndDropOutStop) {
  {
    // The 10th ID in 10 slots passes 90 % of them.
    HashTable t(10);
    for (int32_t id = 1; id <= 9; ++id) t.insert(id);
    // IDs 1 to 9 fill slots 2 to 10, and 10 would start at slot 1, which is free. The stop
    // therefore comes from the load limit and not from a failed search for a slot.
    const auto stop = stop_of([&] { t.insert(10); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, StopKind::numeric);
    EXPECT_EQ(stop->status, 261);
    EXPECT_EQ(
        stop->log_lines,
        (std::vector<std::string>{" hash table size          10   is too small, increase it"}));
  }
  // 34 slots: from slot 4 the probes visit 4, 21, 4, 21, ... (11 and 45 start at slot 4).
  for (const bool insert : {true, false}) {
    // 17 divides 34, so two steps lead back to the start. With 4 and 21 taken, 79 (also starting
    // at slot 4) meets neither itself nor a free slot, though 32 slots are empty, and both modes
    // have to give up.
    HashTable t(34);
    EXPECT_EQ(t.insert(11), 4);
    EXPECT_EQ(t.insert(45), 21);
    const auto stop = stop_of([&] { insert ? t.insert(79) : t.find(79); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, StopKind::numeric);
    EXPECT_EQ(stop->status, 41);
    EXPECT_EQ(stop->log_lines,
              (std::vector<std::string>{" Function NHASH dropped out of the loop"}));
  }
}

TEST(IdHash, TableSizeAvoidsMultiplesOf17) {
  const int32_t maxped[] = {0, 1, 10, 17, 34, 85, 100};
  // The size is twice the number of animals, plus one where that is a multiple of 17: 17 gives 34
  // and so 35, 85 gives 170 and so 171. No animals keep size 0.
  const int32_t slots[] = {0, 2, 20, 35, 69, 171, 200};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(hash_table_size(maxped[k]), slots[k]) << maxped[k];
}

// Builds n records of males without known parents, whose IDs start at first_id and rise by step.
std::string pedigree_of(int n, int32_t first_id, int32_t step) {
  std::string text;
  for (int k = 0; k < n; ++k)
    text += "M " + std::to_string(first_id + k * step) + " 0 0 20000101\n";
  return text;
}

// With 17 records the plain 34-slot table leaves probe cycles of two slots; IDs that crowd one
// cycle must all be stored and found.
TEST(Pedigree, SeventeenRecordsWhoseIdsShareAProbeCycle) {
  InputRun run;
  run.pedigree_files(pedigree_of(17, 11, 34), "");  // 11, 45, 79, ...: one cycle of 34 slots
  run.read_animals();
  const Animals& an = run.rs.an;
  EXPECT_EQ(an.hashsize, 35);
  EXPECT_EQ(an.nped, 17);
  EXPECT_EQ(an.hashcount, 17);
  // find_animal returns the animal's position in pedigree.file, counted from 1, not its hash slot.
  for (int k = 0; k < 17; ++k) EXPECT_EQ(find_animal(run.rs, 11 + 34 * k), k + 1);
  EXPECT_EQ(find_animal(run.rs, 12), 0);
}

TEST(Pedigree, ReadsAnimalsParentsDatesAndListsTheFirstAnimals) {
  InputRun run;
  // Animals are numbered 1 to 6 in record order. The records also cover a sex given as a word, of
  // which the first letter is kept, a negative parent ID, and commas as separators.
  run.pedigree_files(
      "M 101 0 0 19850101\n"
      "F 102 0 -3 19860101\n"
      "female 104 101 102 19950101\n"  // 104's record comes before its progeny's
      "M 105 104 999 19960101\n"       // dam 999 is not in the pedigree
      "X 106 104 105 20230101\n"
      "F,107,106,106,20200101\n",  // one animal named as both parents
      "");
  run.read_animals();
  const Animals& an = run.rs.an;
  EXPECT_EQ(std::string(an.sex.raw().begin(), an.sex.raw().end()), "MFfMXF");
  // Parents are stored as animal numbers, not IDs: sire 104 becomes 3. The unknown parents -3 and
  // 999 become 0.
  const std::vector<int32_t> sires = {0, 0, 1, 3, 3, 5}, dams = {0, 0, 2, 0, 4, 5};
  for (int32_t a = 1; a <= 6; ++a) {
    EXPECT_EQ(an.parents(1, a), sires[a - 1]) << a;
    EXPECT_EQ(an.parents(2, a), dams[a - 1]) << a;
  }
  // The first element belongs to animal 0, the unknown parent, and stays 0 although five parents
  // are missing. Animal 5 (ID 106) counts 107 twice, once as sire and once as dam.
  EXPECT_EQ(std::vector<int32_t>(an.nprog.raw().begin(), an.nprog.raw().end()),
            (std::vector<int32_t>{0, 1, 1, 2, 1, 2, 0}));
  EXPECT_EQ(run.rs.today, 20230101);
  // Dates are plain yyyymmdd integers, so five years back is a subtraction of 50000: 20230101 -
  // 50000 = 20180101.
  EXPECT_EQ(run.rs.curdate, 20180101);
  EXPECT_EQ(run.rs.basedate, 20230101);  // fewer than 10 born before 1990
  EXPECT_EQ(run.log(), (std::vector<std::string>{
                           "           5  missing genotype code",
                           " ",
                           "           6  animals in pedigree.file (maxped)",
                           "           0  animals in genotypes.txt (ngen)",
                           " ",
                           " latest birthday in pedigree.file (today)     =     20230101",
                           " current frequency includes animals born after      20180101",
                           "    base frequency includes animals born before     20230101",
                           " ",
                           "      animal       sire         dam",
                           "         101           0           0",
                           "         102           0           0",
                           "         104         101         102",
                           "         105         104           0",
                           "         106         104         105",
                           "         107         106         106",
                       }));
}

TEST(Pedigree, BaseDateAndTheFirstTenAnimals) {
  // Both sides of the limit: with 9 animals born before 1990 the base date falls back to the
  // latest birthday, with 10 it is 19900101.
  struct Case {
    int old_animals;
    int32_t basedate;
  } cases[] = {{9, 20050101}, {10, 19900101}};
  for (const Case& c : cases) {
    InputRun run;
    std::string text;
    for (int k = 1; k <= 12; ++k)
      text += "F " + std::to_string(k) + " 0 0 " + (k <= c.old_animals ? "19891231" : "20050101") +
              "\n";
    run.pedigree_files(text, "");
    run.read_animals();
    EXPECT_EQ(run.rs.basedate, c.basedate);
    const auto lines = run.log();
    EXPECT_EQ(lines.back(), "          10           0           0");  // the 10th, not the 12th
  }
  InputRun empty;
  empty.pedigree_files("", "");
  empty.read_animals();
  EXPECT_EQ(empty.rs.an.maxped, 0);
  EXPECT_EQ(empty.rs.today, 0);
  // The subtraction of 50000 is applied even when no birthday was read and today is 0.
  EXPECT_EQ(empty.rs.curdate, -50000);
  EXPECT_EQ(empty.rs.basedate, 0);
  EXPECT_EQ(empty.log().back(), "      animal       sire         dam");
  EXPECT_EQ(find_animal(empty.rs, 5), 0);  // no slots: nothing is in the pedigree
}

TEST(Pedigree, DuplicateOrZeroIdStopsTheRun) {
  // The repeated 5 is not adjacent to the first one, so the check cannot rely on neighbouring
  // records. An ID of 0 ends the run with the same message.
  for (const char* text : {"M 5 0 0 20000101\nF 6 0 0 20000101\nM 5 0 0 20000101\n",
                           "M 5 0 0 20000101\nF 0 0 0 20000101\n"}) {
    InputRun run;
    run.pedigree_files(text, "");
    const auto stop = run.stop_of([&] { run.read_animals(); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind, StopKind::status);
    EXPECT_EQ(stop->status, kStatusDataError);
    EXPECT_EQ(run.log().back(), " Duplicate IDs in pedigree.file !");
  }
}

TEST(Pedigree, GenotypeIdsMustNotDescend) {
  const std::string ped = "M 5 0 0 20000101\nF 6 0 0 20000101\n";
  {
    InputRun run;  // equal IDs (two records of one animal) and IDs not in the pedigree pass
    run.pedigree_files(ped, genotype_line(3, 1, 1, "0") + genotype_line(5, 1, 1, "0") +
                                genotype_line(5, 1, 1, "1") + genotype_line(6, 1, 1, "2"));
    run.count_inputs();
    // ngen counts records, not distinct animals: ID 5 counts twice and the unknown ID 3 counts
    // too.
    EXPECT_EQ(run.rs.an.ngen, 4);
    EXPECT_EQ(run.log().back(), "           4  animals in genotypes.txt (ngen)");
  }
  InputRun run;
  // IDs are compared as signed numbers, so -2 after 6 is a descent.
  run.pedigree_files(ped, genotype_line(5, 1, 1, "0") + genotype_line(6, 1, 1, "0") +
                              genotype_line(-2, 1, 1, "0"));
  const auto stop = run.stop_of([&] { run.count_inputs(); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, kStatusDataError);
  const auto lines = run.log();
  // Guards the index below: size() is unsigned, and size() - 2 would wrap to a huge value on a
  // shorter log.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " genotypes.txt, line 3: animal ID -2 follows animal ID 6");
  EXPECT_EQ(lines.back(), " genotypes.txt must be sorted by ascending animal ID");
}

TEST(Pedigree, MalformedValuesAreTextLayerErrors) {
  // A letter as a parent ID, a letter inside a number column, and an ID above the int32_t maximum
  // of 2147483647.
  struct Case {
    const char* pedigree;
    std::string genotypes;
    const char* where;
  } cases[] = {
      {"M 5 x 0 20000101\n", "", "pedigree.file, line 1"},
      {"M 5 0 0 20000101\n", "         5        1x         0\n", "genotypes.txt, line 1"},
      {"M 5 0 0 20000101\n", "9999999999         1         0\n", "genotypes.txt, line 1"},
  };
  for (const Case& c : cases) {
    InputRun run;
    run.pedigree_files(c.pedigree, c.genotypes);
    const auto stop = run.stop_of([&] { run.count_inputs(); });
    ASSERT_TRUE(stop) << c.where;
    // Unreadable text stops with kind fatal and its reason in message, whereas duplicate IDs stop
    // with kind status and kStatusDataError.
    EXPECT_EQ(stop->kind, StopKind::fatal);
    EXPECT_NE(stop->message.find(c.where), std::string::npos) << stop->message;
  }
}

}  // namespace
}  // namespace segfill::testing
