/*
 * Scores a run by walking the output and the truth side by side, both sorted by ID, and tallying
 * matches per class of animal. score_run first loads the animals' classes and the chips' loci,
 * then makes one pass over the genotypes and, when a haplotype file is given, another over the
 * phase. RecordReader hands out one checked record at a time, and bad file content ends the run
 * with an exception that carries the path. format_report turns raw counts into percentages, so
 * classes are summed before anything is divided.
 */
#include "score_lib.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "record_layout.hpp"

namespace segfill_tools {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what);
}

std::ifstream open_in(const fs::path& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot open for reading");
  return in;
}

// Reads the fixed-column records of one file in order; every file here is sorted by ID.
class RecordReader {
 public:
  RecordReader(const fs::path& path, int digits_per_value)
      : path_(path), in_(open_in(path)), per_value_(digits_per_value) {}

  // r.digits is a view into line_, so a record's digits hold only until the next call on the same
  // reader. Callers that need records of several files at once therefore use one reader per file.
  bool next(Record& r) {
    if (!std::getline(in_, line_)) {
      // getline fails both at the end of the file and on a read error; without this test a broken
      // read would pass for a complete file.
      if (in_.bad()) fail(path_, "read failed");
      return false;
    }
    ++line_no_;
    const std::string problem = parse_record(line_, r, per_value_);
    if (!problem.empty()) error(problem);
    // Equal IDs are refused too, because the merge in score_run steps forward only. The first line
    // has no predecessor, so its ID is not compared.
    if (line_no_ > 1 && r.first <= last_id_) error("IDs are not in ascending order");
    last_id_ = r.first;
    return true;
  }
  [[noreturn]] void error(const std::string& what) const {
    fail(path_, "line " + std::to_string(line_no_) + ": " + what);
  }

 private:
  fs::path path_;
  std::ifstream in_;
  int per_value_;
  std::string line_;
  long line_no_ = 0;
  std::int32_t last_id_ = 0;
};

// Advances the truth to the record of `id`; every written animal must have one.
void seek_truth(RecordReader& truth, Record& t, bool& have, std::int32_t id,
                const RecordReader& out) {
  while (have && t.first < id) have = truth.next(t);
  // The error is raised on the output's reader, so the message names the line of the output that
  // has no counterpart. On success t stays on this animal, and the next search continues from
  // there.
  if (!have || t.first != id) out.error("animal " + std::to_string(id) + " is not in the truth");
}

// counts is indexed by AnimalClass and covers the animals listed in the truth, whether or not the
// run wrote them.
struct Truth {
  std::unordered_map<std::int32_t, AnimalClass> classes;
  std::array<std::int64_t, 3> counts{};
};

Truth read_animals(const fs::path& path) {
  std::ifstream in = open_in(path);
  Truth t;
  std::string line;
  long line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    long long id = 0;
    std::string sex, cls;
    long long sire = 0, dam = 0, birth = 0, gen = 0, chip = 0;
    // The class is the eighth field, so the seven before it must be read to reach it; of those
    // only the ID is used. Anything after the eighth is ignored.
    if (!(ss >> id >> sex >> sire >> dam >> birth >> gen >> chip >> cls)) {
      fail(path, "line " + std::to_string(line_no) + ": expected 8 fields");
    }
    AnimalClass c = AnimalClass::ungenotyped;
    if (cls == class_name(AnimalClass::high_density)) {
      c = AnimalClass::high_density;
    } else if (cls == class_name(AnimalClass::lower_density)) {
      c = AnimalClass::lower_density;
    } else if (cls != class_name(AnimalClass::ungenotyped)) {
      fail(path, "line " + std::to_string(line_no) + ": unknown class '" + cls + "'");
    }
    t.classes[static_cast<std::int32_t>(id)] = c;
    ++t.counts[static_cast<std::size_t>(c)];
  }
  return t;
}

// Loci of each chip's markers, from chromosome.data; chip j's loci are chips[j - 1].
struct ChipMaps {
  int loci = 0;
  std::vector<std::vector<int>> chips;
};

ChipMaps read_chip_maps(const fs::path& path) {
  std::ifstream in = open_in(path);
  ChipMaps m;
  std::string line;
  std::getline(in, line);  // header
  long line_no = 1;
  while (std::getline(in, line)) {
    ++line_no;
    std::istringstream ss(line);
    std::string name;
    long long chrom = 0, within = 0, unused = 0, pos = 0, nchips = -1;
    // A blank line is not a locus and must not advance m.loci.
    if (!(ss >> name)) continue;
    if (!(ss >> chrom >> within >> unused >> pos >> nchips) || nchips < 0) {
      fail(path, "line " + std::to_string(line_no) +
                     ": expected name, chromosome, number, "
                     "an integer, location and chip count");
    }
    // The first nonzero chip count fixes the number of chips, and later lines have to repeat it.
    if (m.chips.empty()) m.chips.resize(static_cast<std::size_t>(nchips));
    if (static_cast<std::size_t>(nchips) != m.chips.size()) {
      fail(path, "line " + std::to_string(line_no) + ": chip count differs from earlier lines");
    }
    for (auto& chip : m.chips) {
      long long marker = 0;
      if (!(ss >> marker)) fail(path, "line " + std::to_string(line_no) + ": too few chip columns");
      // A number below 1 means that the locus is not on this chip. For example, a chip whose
      // column reads 1, 0, 2 over three lines gets the loci {0, 2}.
      if (marker < 1) continue;
      chip.push_back(m.loci);
      // The k-th digit of a genotype record is matched to the k-th entry of its chip's list, which
      // works only if the markers are numbered in file order without gaps.
      if (static_cast<long long>(chip.size()) != marker) {
        fail(path, "line " + std::to_string(line_no) + ": marker numbers do not run 1, 2, 3, ...");
      }
    }
    ++m.loci;
  }
  return m;
}

// A dash stands for a rate with nothing to divide by, such as concordance when no locus was
// called. 1 of 3 gives "33.33 %".
std::string percent(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f %%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return buf;
}

}  // namespace

void ClassScore::add(const ClassScore& o) {
  animals += o.animals;
  written += o.written;
  loci += o.loci;
  called += o.called;
  correct += o.correct;
  unobserved += o.unobserved;
  unobserved_called += o.unobserved_called;
  unobserved_correct += o.unobserved_correct;
  phased_loci += o.phased_loci;
  phase_agree += o.phase_agree;
}

// Adding counts rather than averaging the class rates makes a class weigh in the total by its
// number of loci.
ClassScore ScoreReport::total() const {
  ClassScore t;
  for (const ClassScore& c : classes) t.add(c);
  return t;
}

ScoreReport score_run(const fs::path& data, const fs::path& filled,
                      const std::optional<fs::path>& haps) {
  const Truth truth = read_animals(data / "truth" / "animals.txt");
  const ChipMaps maps = read_chip_maps(data / "chromosome.data");
  ScoreReport r;
  r.loci = maps.loci;
  // Set before any output is read, so a class with no written record still reports its number of
  // animals.
  for (std::size_t c = 0; c < 3; ++c) r.classes[c].animals = truth.counts[c];
  const std::size_t n = static_cast<std::size_t>(maps.loci);

  auto class_score = [&](std::int32_t id, const RecordReader& out) -> ClassScore& {
    const auto it = truth.classes.find(id);
    if (it == truth.classes.end())
      out.error("animal " + std::to_string(id) + " is not in the truth");
    return r.classes[static_cast<std::size_t>(it->second)];
  };
  // Together with parse_record's length check, this guarantees n digits, or 2 * n for haplotypes,
  // so the loops over loci below can index without further tests.
  auto check_loci = [&](const Record& rec, const RecordReader& reader) {
    if (rec.third != maps.loci) {
      reader.error("holds " + std::to_string(rec.third) + " loci, chromosome.data " +
                   std::to_string(maps.loci));
    }
  };

  {
    RecordReader out(filled, 1);
    RecordReader truth_geno(data / "truth" / "genotypes.txt", 1);
    RecordReader input(data / "genotypes.txt", 1);
    Record o, t, g;
    // The truth and the input are read one record ahead and then advanced to the ID of each output
    // record, so one pass through the three files is enough.
    bool have_t = truth_geno.next(t);
    bool have_g = input.next(g);
    std::vector<char> observed(n);
    while (out.next(o)) {
      check_loci(o, out);
      seek_truth(truth_geno, t, have_t, o.first, out);
      check_loci(t, truth_geno);
      ClassScore& s = class_score(o.first, out);
      // The buffer is shared by all records and has to be cleared for each. An animal without a
      // record in genotypes.txt leaves it at zero, so all its loci count as unobserved.
      std::fill(observed.begin(), observed.end(), 0);
      while (have_g && g.first < o.first) have_g = input.next(g);
      if (have_g && g.first == o.first) {
        // Chip numbers start at 1 and index maps.chips below, so the range is tested first.
        if (g.second < 1 || static_cast<std::size_t>(g.second) > maps.chips.size()) {
          input.error("chip " + std::to_string(g.second) + " is not in chromosome.data");
        }
        const std::vector<int>& loci = maps.chips[static_cast<std::size_t>(g.second) - 1];
        // parse_record has only matched the digits to the record's own count; this matches them to
        // the chip, which keeps g.digits[k] in range.
        if (g.digits.size() != loci.size()) input.error("marker count differs from its chip's");
        for (std::size_t k = 0; k < loci.size(); ++k) {
          // Digits 0 to 2 are calls. A higher digit is a missing call and leaves the locus
          // unobserved although the chip carries it.
          if (g.digits[k] <= '2') observed[static_cast<std::size_t>(loci[k])] = 1;
        }
      }
      ++s.written;
      s.loci += maps.loci;
      for (std::size_t l = 0; l < n; ++l) {
        // Suppose the output is 0 2 5, the truth 0 1 1, and only the first locus was observed.
        // Then called is 2, correct 1, unobserved 2, unobserved_called 1 and unobserved_correct 0.
        const bool called = o.digits[l] <= '2';
        const bool correct = called && o.digits[l] == t.digits[l];
        s.called += called;
        s.correct += correct;
        if (!observed[l]) {
          ++s.unobserved;
          s.unobserved_called += called;
          s.unobserved_correct += correct;
        }
      }
    }
  }

  // Without a haplotype file r.phased stays false, and the report shows a dash for phase instead
  // of a rate.
  if (haps) {
    r.phased = true;
    RecordReader out(*haps, 2);
    RecordReader truth_hap(data / "truth" / "haplotypes.txt", 2);
    Record o, t;
    bool have_t = truth_hap.next(t);
    while (out.next(o)) {
      check_loci(o, out);
      seek_truth(truth_hap, t, have_t, o.first, out);
      check_loci(t, truth_hap);
      ClassScore& s = class_score(o.first, out);
      s.phased_loci += maps.loci;
      for (std::size_t l = 0; l < n; ++l) {
        // Both digits must match in their order, so a truth of 1 2 against an output of 2 1 does
        // not agree.
        s.phase_agree +=
            o.digits[2 * l] == t.digits[2 * l] && o.digits[2 * l + 1] == t.digits[2 * l + 1];
      }
    }
  }
  return r;
}

std::string format_report(const ScoreReport& r) {
  // The order must follow the numbering of AnimalClass, because the rows are taken from r.classes
  // by index.
  static const char* names[] = {"high-density", "lower-density", "ungenotyped"};
  std::string s;
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-14s %8s %8s %10s %12s %10s %10s\n", "class", "animals",
                "written", "call rate", "conc. unobs", "conc. all", "phase");
  s += buf;
  // Concordance divides by called loci, so a locus left uncalled lowers the call rate but not the
  // concordance.
  auto row = [&](const char* name, const ClassScore& c) {
    // The strings that percent returns live until the end of this statement, which is long enough
    // for snprintf to read them.
    std::snprintf(buf, sizeof buf, "%-14s %8lld %8lld %10s %12s %10s %10s\n", name,
                  static_cast<long long>(c.animals), static_cast<long long>(c.written),
                  percent(c.called, c.loci).c_str(),
                  percent(c.unobserved_correct, c.unobserved_called).c_str(),
                  percent(c.correct, c.called).c_str(),
                  r.phased ? percent(c.phase_agree, c.phased_loci).c_str() : "-");
    s += buf;
  };
  for (std::size_t c = 0; c < 3; ++c) row(names[c], r.classes[c]);
  const ClassScore t = r.total();
  s += "overall: " + std::to_string(t.written) + " of " + std::to_string(t.animals) +
       " animals written, call rate " + percent(t.called, t.loci) + ", concordance " +
       percent(t.unobserved_correct, t.unobserved_called) + " at unobserved loci, " +
       percent(t.correct, t.called) + " at all loci, phase " +
       (r.phased ? percent(t.phase_agree, t.phased_loci) : std::string("-")) + "\n";
  return s;
}

std::string score_usage() {
  return "usage: score --data DIR [--filled FILE] [--haps FILE | --no-haps]\n"
         "Compares segfill's output with the truth that simulate wrote into DIR.\n"
         "  --data DIR     the data set: chromosome.data, genotypes.txt and truth/\n"
         "  --filled FILE  imputed genotypes (default DIR/genotypes.filled)\n"
         "  --haps FILE    phased haplotypes (default DIR/haplotypes.txt when not empty)\n"
         "  --no-haps      do not score phase\n"
         "  --help         this text\n"
         "Concordance counts the loci with a 0/1/2 call; unobserved loci are those that the\n"
         "animal's genotypes.txt record does not call.\n";
}

// Stops at the first problem or at a help flag, whichever comes first in args. When a flag is
// repeated, its last value counts.
ScoreArgs parse_score_args(const std::vector<std::string>& args) {
  ScoreArgs r;
  bool no_haps = false;
  // Held back until all flags are read, because the default path depends on --data, which may come
  // later.
  std::optional<fs::path> filled;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      r.help = true;
      return r;
    }
    if (a == "--no-haps") {
      no_haps = true;
      continue;
    }
    if (a != "--data" && a != "--filled" && a != "--haps") {
      r.error = "unknown flag '" + a + "'";
      return r;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      r.error = a + " needs a value";
      return r;
    }
    const fs::path v = args[++i];
    if (a == "--data") r.data = v;
    if (a == "--filled") filled = v;
    if (a == "--haps") r.haps = v;
  }
  if (r.data.empty()) {
    r.error = "--data DIR is required";
    return r;
  }
  if (no_haps && r.haps) {
    r.error = "--haps and --no-haps exclude each other";
    return r;
  }
  r.filled = filled ? *filled : r.data / "genotypes.filled";
  if (!no_haps && !r.haps) {
    std::error_code ec;
    const fs::path h = r.data / "haplotypes.txt";
    // The haplotype file is optional here, so a missing or empty one just turns phase scoring off.
    // The test of ec must stay: on failure file_size returns the largest value of its type, which
    // would pass as a size above 0. A path given with --haps skips this test and fails later if it
    // cannot be opened.
    if (fs::is_regular_file(h, ec) && fs::file_size(h, ec) > 0 && !ec) r.haps = h;
  }
  return r;
}

}  // namespace segfill_tools
