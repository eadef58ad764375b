// End-to-end runs: the log lines of the input side, in the driver's order, for every step and
// iteration, and the refusals of bad input with their exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

// Accepts what a right-justified integer field holds: leading blanks, then digits up to the last
// column. An all-blank field, a sign or a trailing blank fails, so "      12" passes and "12
// " does not.
bool is_number_field(const std::string& f) {
  const size_t at = f.find_first_not_of(' ');
  return at != std::string::npos && f.find_first_not_of("0123456789", at) == std::string::npos;
}

// A line of (10F8.4) with one to ten values of 0..1.
bool is_allele_frequency_line(const std::string& l) {
  // Ten fields of eight columns make at most 80 characters. The size test also refuses the empty
  // line, which the loop below would otherwise accept without looking at anything.
  if (l.empty() || l.size() % 8 != 0 || l.size() > 80) return false;
  for (size_t at = 0; at < l.size(); at += 8)
    if (l.compare(at, 4, "  0.") != 0 && l.compare(at, 4, "  1.") != 0) return false;
  return true;
}

// The most-haplotypes line (I8,A,I8,A,I5).
bool is_most_haplotypes_line(const std::string& l) {
  // The widths 8, 34, 8, 15 and 5 add up to 70. The length is tested first because substr throws
  // when its start lies past the end of a shorter line.
  return l.size() == 70 && is_number_field(l.substr(0, 8)) &&
         l.compare(8, 34, " most haplotypes found in segment ") == 0 &&
         is_number_field(l.substr(42, 8)) && l.compare(50, 15, " on chromosome ") == 0 &&
         is_number_field(l.substr(65, 5));
}

// Placeholders for expected lines, recognised by their text in line_matches. They stand for a
// shape, so a log line is never compared with these words themselves.
const std::string kAnyAlleleFrequencies = "<allele frequencies>";
const std::string kAnyMostHaplotypes = "<most haplotypes>";

// One expected line: its exact text, or one of the two lines whose values phasing decides.
bool line_matches(const std::string& want, const std::string& got) {
  if (want == kAnyAlleleFrequencies) return is_allele_frequency_line(got);
  if (want == kAnyMostHaplotypes) return is_most_haplotypes_line(got);
  return want == got;
}

// Each block must stand in the log as consecutive lines, the blocks in the given order.
void expect_blocks_in_order(const std::vector<std::string>& log,
                            const std::vector<std::vector<std::string>>& blocks) {
  // Index of the first log line not yet claimed by a block. It moves forward only, which is what
  // enforces the order of the blocks.
  size_t from = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const auto& block = blocks[b];
    bool found = false;
    // The bound is written as a sum because log.size() - block.size() would wrap around for a
    // block longer than the log. The earliest match is taken, and lines skipped on the way to it
    // are allowed.
    for (size_t at = from; at + block.size() <= log.size() && !found; ++at) {
      found = true;
      for (size_t k = 0; k < block.size() && found; ++k)
        found = line_matches(block[k], log[at + k]);
      // The next search starts after the matched lines, so two blocks cannot share a line, not
      // even a blank one at their border.
      if (found) from = at + block.size();
    }
    if (!found) {
      std::string text;
      for (const auto& l : block) text += l + "\n";
      ADD_FAILURE() << "block " << b << " not found in order after log line " << from << ":\n"
                    << text;
      // Later blocks have no meaningful starting point once one is missing, so a single failure is
      // reported instead of a chain of them.
      return;
    }
  }
}

// Keeps the first line of the formatted list, so the items passed must fit on one line.
std::string free_line(std::initializer_list<FreeItem> items) { return free_lines(items)[0]; }

std::string iteration_header(int step, int iter) {
  return free_line({"Step ", step, "   Haplotype iteration ", iter});
}

TEST(InputRun, TinyExampleLogsEveryInputLineInOrder) {
  RunDir dir;
  dir.copy_from(examples_dir() / "tiny");
  const RunResult r = dir.run({}, {"OMP_NUM_THREADS=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Five records at eight loci give 40 codes, and 7 + 21 + 8 + 4 is 40. Code 0 therefore shows 7 /
  // 40 = 17.5%.
  const std::vector<std::string> step1_stats = {
      "           5  records read from file genotypes.txt",
      " ",
      " Frequency of genotype codes input in step            1",
      "              7 genotypes with code  0    17.50000%",
      "             21 genotypes with code  1    52.50000%",
      "              8 genotypes with code  2    20.00000%",
      "              4 genotypes with code  5    10.00000%",
      " ",
      " Allele frequencies estimated",
      "  0.4000  0.6250  0.5000  0.5000  0.6000  0.7500  0.4000  0.3750",
      " ",
  };
  // Step 2 is checked less closely than step 1: its block stops at the heading of the code
  // frequencies, and its allele frequencies are matched by shape alone. Halving maxlen from 4 to 2
  // turns the one segment of each 4-marker chromosome into two.
  expect_blocks_in_order(
      lines_of(r.out),
      {
          {"           8  loci on            2  chromosomes read from chromosome.data",
           " ",
           "           5  missing genotype code",
           " ",
           "           6  animals in pedigree.file (maxped)",
           "           5  animals in genotypes.txt (ngen)",
           " ",
           " latest birthday in pedigree.file (today)     =     20230101",
           " current frequency includes animals born after      20180101",
           "    base frequency includes animals born before     20230101",
           " ",
           "      animal       sire         dam",
           "         101           0           0",
           "         102           0           0",
           "         103           0           0",
           "         104         101         102",
           "         105         101         103",
           "         106         104         105",
           " ",
           " Begin with maxlen            4",
           " ",
           "  chromosome      length     markers    segments",
           "           1        3001           4           1",
           "           2        3001           4           1",
           " ",
           "           2  total segments across chromosomes",
           "           4  maximum loci on individual chromosome",
           "                  3001  physical length of longest chromosome",
           "                  6002  total length of genome processed",
           " ",
           " ",
           iteration_header(1, 1)},
          step1_stats,
          // Every record is of class 1: iteration 2 uses them all and says nothing.
          {iteration_header(1, 2)},
          {iteration_header(1, 5)},
          {" ", kAnyMostHaplotypes, " ", " Step            2  change maxlen to            2", " ",
           "  chromosome      length     markers    segments",
           "           1        3001           4           2",
           "           2        3001           4           2", " ",
           "           4  total segments across chromosomes", " ", " ", iteration_header(2, 1),
           "           5  records read from file genotypes.txt", " ",
           " Frequency of genotype codes input in step            2"},
          {" Allele frequencies estimated", kAnyAlleleFrequencies, " "},
          {iteration_header(2, 5)},
          {" Program segfill completed normally"},
      });
  // The genome maxima belong to step 1 only.
  EXPECT_EQ(r.out.find("maximum loci"), r.out.rfind("maximum loci"));
}

struct GenotypeRecordCounts {
  int32_t id = 0, chip = 0, len = 0;
  std::array<long, 3> digits{};  // markers with digit 0, 1, 2
  // Markers with a usable digit. The test takes nloci minus this as missing, which covers both
  // other digits in the record and loci the record does not carry at all.
  long observed() const { return digits[0] + digits[1] + digits[2]; }
};

std::vector<std::string> file_lines(const RunDir& dir, const std::string& name) {
  return lines_of(dir.get(name));
}

// A simulated data set: every log line of the input side, derived from the input files.
TEST(InputRun, SimulatedDataSetLogsCountsDerivedFromItsFiles) {
  RunDir dir;
  // The simulator is looked up in the tools directory beside the program under test, so both must
  // come from the same build tree.
  const std::filesystem::path simulate =
      std::filesystem::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate";
  ASSERT_TRUE(std::filesystem::exists(simulate)) << simulate;
  // The simulator writes its files straight into the directory the program then runs in. The fixed
  // seed asks for the same data set on every run, and the single quotes keep paths with blanks
  // whole in the shell.
  ASSERT_EQ(std::system(("'" + simulate.string() + "' --preset tiny --seed 9 --out '" +
                         dir.path().string() + "' >/dev/null")
                            .c_str()),
            0);
  const RunResult r = dir.run({}, {"OMP_NUM_THREADS=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> log = lines_of(r.out);

  // chromosome.data: loci, and per chromosome its SNPs and location range.
  const auto map_lines = file_lines(dir, "chromosome.data");
  // The first line of chromosome.data is its header, hence the minus one here and the start at 1
  // in the loop below.
  const int32_t nloci = static_cast<int32_t>(map_lines.size()) - 1;
  // An ordered map, because the expected segment table lists the chromosomes in ascending number.
  std::map<int32_t, std::array<int64_t, 3>> chrom;  // SNPs, smallest and largest location
  for (size_t k = 1; k < map_lines.size(); ++k) {
    std::istringstream in(map_lines[k]);
    std::string name;
    int32_t c = 0, number = 0, unused = 0;
    int64_t location = 0;
    in >> name >> c >> number >> unused >> location;
    // A new chromosome starts with count 0 and both bounds at this location; a known one is left
    // as it is. The three updates below then serve both cases.
    auto [it, fresh] = chrom.try_emplace(c, std::array<int64_t, 3>{0, location, location});
    ++it->second[0];
    it->second[1] = std::min(it->second[1], location);
    it->second[2] = std::max(it->second[2], location);
  }
  // The highest chromosome number, not the count of distinct ones.
  const int32_t maxchrome = chrom.rbegin()->first;
  const int32_t maxped = static_cast<int32_t>(file_lines(dir, "pedigree.file").size());

  // genotypes.txt: every record's digits counted.
  std::vector<GenotypeRecordCounts> records;
  for (const std::string& line : file_lines(dir, "genotypes.txt")) {
    // Columns 0 to 29 hold three fields of ten, column 30 is a blank and the digits start at 31.
    // stoi skips the blanks that pad each number.
    GenotypeRecordCounts rec;
    rec.id = std::stoi(line.substr(0, 10));
    rec.chip = std::stoi(line.substr(10, 10));
    rec.len = std::stoi(line.substr(20, 10));
    for (char ch : line.substr(31))
      if (ch >= '0' && ch <= '2') ++rec.digits[static_cast<size_t>(ch - '0')];
    records.push_back(rec);
  }
  const int32_t nread = static_cast<int32_t>(records.size());
  // Records are classed by their share of missing loci: up to 60% is high, below 95% is medium,
  // and the rest are counted in neither. With 1000 loci, 500 missing is high, 700 medium and 960
  // neither.
  int32_t high = 0, medium = 0;
  std::array<int64_t, 6> codes{};
  for (const auto& rec : records) {
    const long missing = nloci - rec.observed();
    if (static_cast<float>(missing) <= 0.6f * static_cast<float>(nloci))
      ++high;
    else if (static_cast<float>(missing) < 0.95f * static_cast<float>(nloci))
      ++medium;
    for (int d = 0; d < 3; ++d) codes[static_cast<size_t>(d)] += rec.digits[static_cast<size_t>(d)];
    // The six counts together come to nread x nloci, the divisor of the percentages below. Codes 3
    // and 4 stay at zero.
    codes[5] += missing;
  }

  std::vector<std::vector<std::string>> blocks;
  blocks.push_back(
      {free_line({nloci, " loci on ", maxchrome, " chromosomes", " read from chromosome.data"}),
       " ", "           5  missing genotype code", " ",
       free_line({maxped, " animals in pedigree.file (maxped)"}),
       free_line({nread, " animals in genotypes.txt (ngen)"})});

  // Segment lengths of the steps, as the log announces them.
  std::vector<int32_t> lengths;
  // The lengths are read from the log, so this test does not check their values, only that the
  // segment counts agree with them. The offsets 19 and 37 are where the number starts after each
  // fixed text.
  for (const auto& line : log) {
    if (line.starts_with(" Begin with maxlen ")) lengths.push_back(std::stoi(line.substr(19)));
    if (line.starts_with(" Step ") && line.find("  change maxlen to ") == 18)
      lengths.push_back(std::stoi(line.substr(37)));
  }
  // Fatal on purpose: the loop below indexes lengths by step and would read past its end if fewer
  // were found.
  ASSERT_EQ(lengths.size(), 3u);  // the preset runs three steps
  const int32_t iters = 5;
  for (int32_t step = 1; step <= 3; ++step) {
    const int32_t len = lengths[static_cast<size_t>(step - 1)];
    std::vector<std::string> seg = {" ", "  chromosome      length     markers    segments"};
    int32_t nseg = 0;
    int64_t genome = 0, longest = 0, most_loci = 0;
    for (const auto& [c, v] : chrom) {
      // Rounds up, so a partly filled last segment counts: 5 loci at length 4 give (5 + 3) / 4 =
      // 2.
      const int32_t k = static_cast<int32_t>((v[0] + len - 1) / len);
      nseg += k;
      // Both end locations count, so SNPs from 1000 to 4000 span 3001.
      genome += v[2] - v[1] + 1;
      longest = std::max(longest, v[2] - v[1] + 1);
      most_loci = std::max(most_loci, v[0]);
      std::string l;
      for (int64_t x : {int64_t{c}, v[2] - v[1] + 1, v[0], int64_t{k}}) append_iw(l, 12, x);
      seg.push_back(l);
    }
    seg.push_back(" ");
    seg.push_back(free_line({nseg, " total segments across chromosomes"}));
    if (step == 1) {
      seg.push_back(
          free_line({static_cast<int32_t>(most_loci), " maximum loci on individual chromosome"}));
      seg.push_back(free_line({longest, " physical length of longest chromosome"}));
      seg.push_back(free_line({genome, " total length of genome processed"}));
    }
    seg.push_back(" ");
    seg.push_back(" ");
    // The header and the record count belong to the same block as the segment table, so nothing
    // may be logged between them.
    seg.push_back(iteration_header(step, 1));
    seg.push_back(free_line({nread, " records read from file genotypes.txt"}));
    if (step == 1) {
      // Before any fill from a previous step: the classes and codes of the records alone.
      if (high < nread) {
        seg.push_back(free_line({high, " high  density genotypes used in iter 1"}));
        seg.push_back(free_line({nread - high, " lower density genotypes used in later iters"}));
      }
      seg.push_back(" ");
      seg.push_back(" Frequency of genotype codes input in step            1");
      for (int c = 0; c < 6; ++c) {
        // A code that does not occur gets no line.
        if (codes[static_cast<size_t>(c)] < 1) continue;
        // The percentage is compared as text, so single precision and the order of multiplication
        // and divisions can matter in the last printed digit.
        Fixed f;
        f.I(15, codes[static_cast<size_t>(c)])
            .A(" genotypes with code ")
            .I(2, c)
            .F(12, 5,
               static_cast<float>(codes[static_cast<size_t>(c)]) * 100.0f /
                   static_cast<float>(nread) / static_cast<float>(nloci))
            .A("%");
        seg.push_back(f.str());
      }
      seg.push_back(" ");
      seg.push_back(" Allele frequencies estimated");
      seg.push_back(kAnyAlleleFrequencies);
      seg.push_back(" ");
    }
    blocks.push_back(seg);
    if (step == 1) {
      std::vector<std::string> iter2 = {iteration_header(1, 2)};
      // Iteration 2 adds the medium records to the high ones. Its two lines are expected only if
      // that leaves some records out and is not zero.
      const int32_t used2 = high + medium;
      if (used2 >= 1 && used2 < nread) {
        iter2.push_back(free_line({used2, " medium and high density genotypes used in iter 2"}));
        iter2.push_back(free_line({nread - used2, " low density genotypes used in iters 3+"}));
      }
      blocks.push_back(iter2);
    }
    // Step 1 starts at 3 because its iteration 2 was already added above together with its density
    // lines.
    for (int32_t iter = step == 1 ? 3 : 2; iter <= iters; ++iter)
      blocks.push_back({iteration_header(step, iter)});
    // The last step announces no successor. As lengths is 0-based, index step is the length of the
    // following step: after step 1, lengths[1] belongs to step 2.
    if (step < 3)
      blocks.push_back({" ", kAnyMostHaplotypes, " ",
                        free_line({"Step ", step + 1, " change maxlen to ",
                                   lengths[static_cast<size_t>(step)]})});
  }
  expect_blocks_in_order(log, blocks);
}

}  // namespace
}  // namespace segfill::testing
