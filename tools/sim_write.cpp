// Writes a simulated population as segfill's four input files and the truth.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "record_layout.hpp"
#include "sim_lib.hpp"

namespace segfill_tools {

namespace {

namespace fs = std::filesystem;

// Owns one stdio stream and turns open, write and close failures into std::runtime_error carrying
// the path and the errno text. A writer must end with close(): output is buffered, so an error
// such as a full disk may surface only at the final flush.
class OutFile {
 public:
  explicit OutFile(const fs::path& path) : path_(path) {
    f_ = std::fopen(path.c_str(), "w");
    if (f_ == nullptr) fail("cannot open for writing");
    // setvbuf has to come before the first write to the stream; the 1 MiB buffer keeps the many
    // short writes below from each becoming a system call.
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  // A copy would hold the same FILE pointer and close it a second time.
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  // Does work only when an exception skips close(); the result of fclose is dropped because a
  // destructor must not throw during unwinding.
  ~OutFile() {
    if (f_ != nullptr) std::fclose(f_);
  }
  void write(std::string_view s) {
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size()) fail("write failed");
  }
  // Call once, as the last use of the object. f_ is cleared before fclose, so when fail throws,
  // the destructor does not close the stream again.
  void close() {
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) fail("write failed");
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(path_.string() + ": " + what + ": " + std::strerror(errno));
  }
  fs::path path_;
  std::FILE* f_ = nullptr;
};

// The arguments go straight to a C variadic call, so each must match its conversion exactly:
// callers cast 64-bit values to long long and pass strings through c_str().
std::string format(const char* fmt, auto... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, static_cast<std::size_t>(std::max(0, n)));
}

// Animal numbers in ascending ID order: genotypes.txt and the truth are sorted by ID.
std::vector<int> by_id(const Population& pop) {
  std::vector<int> order(pop.animals.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices, not animals: sire and dam are indices into pop.animals, so reordering that
  // vector would break every parent link.
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return pop.animals[static_cast<std::size_t>(x)].id <
           pop.animals[static_cast<std::size_t>(y)].id;
  });
  return order;
}

// Turns a parent index into the ID to print; the index -1 of an unknown parent becomes 0.
std::int32_t parent_id(const Population& pop, int parent) {
  return parent < 0 ? 0 : pop.animals[static_cast<std::size_t>(parent)].id;
}

// Keeps the order of pop.animals, parents before their progeny, unlike the files sorted by ID.
void write_pedigree(const Population& pop, const fs::path& path) {
  OutFile f(path);
  for (const Animal& a : pop.animals) {
    f.write(format("%c %10d %10d %10d %8d\n", a.sex, a.id, parent_id(pop, a.sire),
                   parent_id(pop, a.dam), a.birth));
  }
  f.close();
}

void write_map(const Population& pop, const fs::path& path) {
  const SnpMap& map = pop.map;
  std::vector<std::array<int, kChips>> marker(static_cast<std::size_t>(map.loci()));
  for (auto& m : marker) m.fill(0);
  // Inverts chip_loci into a per-locus table of 1-based marker numbers. If a chip carries loci 0,
  // 10 and 20, locus 10 gets 2, and the loci between keep 0, meaning not on this chip.
  for (int chip = 0; chip < kChips; ++chip) {
    int number = 0;
    for (int l : map.chip_loci[static_cast<std::size_t>(chip)]) {
      marker[static_cast<std::size_t>(l)][static_cast<std::size_t>(chip)] = ++number;
    }
  }
  OutFile f(path);
  f.write("SNP_name Chrom Number Locus Location Chips Chip1 Chip2 Chip3\n");
  for (int l = 0; l < map.loci(); ++l) {
    const int c = map.chrom[static_cast<std::size_t>(l)];
    // With chromosome 2 starting at locus 150, locus 152 gives within = 3: the row is named
    // snp_2_3 and its Locus column holds 153.
    const int within = l - map.chrom_start[static_cast<std::size_t>(c - 1)] + 1;
    const auto& m = marker[static_cast<std::size_t>(l)];
    f.write(format("snp_%d_%d %d %d %d %lld %d %d %d %d\n", c, within, c, within, l + 1,
                   static_cast<long long>(map.position[static_cast<std::size_t>(l)]), kChips, m[0],
                   m[1], m[2]));
  }
  f.close();
}

void write_genotypes(const Population& pop, const std::vector<int>& order, const fs::path& path) {
  OutFile f(path);
  std::string line;
  for (int a : order) {
    const Animal& x = pop.animals[static_cast<std::size_t>(a)];
    if (x.chip == 0) continue;
    const std::string& obs = pop.observed[static_cast<std::size_t>(a)];
    // The count in the head is the number of markers on this animal's chip, so it differs between
    // chips.
    line = record_head(x.id, x.chip, static_cast<std::int64_t>(obs.size()));
    line += obs;
    line += '\n';
    f.write(line);
  }
  f.close();
}

void write_truth_animals(const Population& pop, const std::vector<int>& order,
                         const fs::path& path) {
  OutFile f(path);
  f.write("#         id sex       sire        dam    birth gen chip class\n");
  for (int a : order) {
    const Animal& x = pop.animals[static_cast<std::size_t>(a)];
    // class_name returns a string_view, which need not end in a null; the temporary std::string
    // supplies one for %s and lives until the write is done.
    f.write(format("%12d   %c %10d %10d %8d %3d %4d %s\n", x.id, x.sex, parent_id(pop, x.sire),
                   parent_id(pop, x.dam), x.birth, x.generation, x.chip,
                   std::string(class_name(class_of(x))).c_str()));
  }
  f.close();
}

// Per chromosome word by word rather than through the per-locus accessor: the large preset
// writes about 1.5 GB of truth.
void write_truth_records(const Population& pop, const std::vector<int>& order,
                         const fs::path& geno_path, const fs::path& hap_path) {
  OutFile geno(geno_path);
  OutFile hap(hap_path);
  const SnpMap& map = pop.map;
  const int chroms = static_cast<int>(map.chrom_start.size()) - 1;
  std::string gline;
  std::string hline;
  const std::size_t loci = static_cast<std::size_t>(map.loci());
  for (int a : order) {
    const Animal& x = pop.animals[static_cast<std::size_t>(a)];
    gline = record_head(x.id, x.chip, map.loci());
    hline = record_head(x.id, 1, map.loci());
    // One digit per locus here and two in the haplotype line, plus the newline. The pointers below
    // are taken after resizing, since it may move the buffer.
    gline.resize(kRecordHead + loci + 1);
    hline.resize(kRecordHead + 2 * loci + 1);
    char* g = &gline[kRecordHead];
    char* h = &hline[kRecordHead];
    for (int c = 0; c < chroms; ++c) {
      // Each chromosome starts on a fresh word, so k restarts at 0 with it.
      const std::uint64_t* pat = pop.haps.chrom_words(a, 0, c);
      const std::uint64_t* mat = pop.haps.chrom_words(a, 1, c);
      const int n = map.chrom_start[static_cast<std::size_t>(c) + 1] -
                    map.chrom_start[static_cast<std::size_t>(c)];
      for (int k = 0; k < n; ++k) {
        // Locus k = 70 sits in word 1, bit 6. Alleles 1 from the sire and 0 from the dam give
        // genotype digit 1 and haplotype pair 21. A male's X has equal sides, so its digit is 0 or
        // 2.
        const int p = static_cast<int>((pat[k >> 6] >> (k & 63)) & 1u);
        const int m = static_cast<int>((mat[k >> 6] >> (k & 63)) & 1u);
        *g++ = static_cast<char>('0' + p + m);
        *h++ = static_cast<char>('1' + p);
        *h++ = static_cast<char>('1' + m);
      }
    }
    *g = '\n';
    *h = '\n';
    geno.write(gline);
    hap.write(hline);
  }
  geno.close();
  hap.close();
}

}  // namespace

std::string options_text(const Population& pop) {
  const SimParams& p = pop.params;
  int genotyped = 0;
  for (const Animal& a : pop.animals) genotyped += a.chip > 0 ? 1 : 0;
  // Segments of 800 loci shrinking to 80 over four steps; short chromosomes halve the first.
  const int maxlen = std::min(800, std::max(20, p.snps_per_chrom / 2));
  // With 150 SNPs per chromosome, maxlen is 75, minlen 10 and the ratio 7, hence 3 steps; from
  // 1600 SNPs on, 800 and 80 give 4.
  const int minlen = std::max(10, std::min(80, maxlen / 8));
  const int steps = maxlen == minlen ? 1 : maxlen / minlen >= 8 ? 4 : 3;
  // A segment's library grows with the genotyped animals (the large preset's first step needs
  // over 7000); its memory is about maxhap bytes per locus, hence the cap.
  const int maxhap = std::min(12000, 2 * genotyped + 100);
  const int iters = 5;
  const int xchrom = pop.map.x_chrom;
  const int hapout = 1;
  const int genout = 1;
  const int damout = 1;  // ungenotyped dams are imputed from their progeny too
  const int listout = 1;
  // The values must stay in the order of the labels on the next output line.
  std::string s = format("%d %d %d %d %d %d %d %d %d %d\n", iters, xchrom, maxlen, minlen, steps,
                         maxhap, hapout, genout, damout, listout);
  s += "iters XChrom maxlen minlen steps maxhap hapout genout damout listout\n";
  s += format("simulate preset %s seed %llu\n", p.preset.c_str(),
              static_cast<unsigned long long>(p.seed));
  s += "0.005\n";
  return s;
}

void write_data_set(const Population& pop, const fs::path& dir, bool truth) {
  // create_directories makes the missing parents too, so asking for truth/ also creates dir; a
  // directory that already exists is no error.
  const fs::path made = truth ? dir / "truth" : dir;
  std::error_code ec;
  fs::create_directories(made, ec);
  if (ec) throw std::runtime_error(made.string() + ": cannot create: " + ec.message());
  // One order serves the genotype and truth files, so their animals run in the same sequence.
  const std::vector<int> order = by_id(pop);
  write_pedigree(pop, dir / "pedigree.file");
  write_map(pop, dir / "chromosome.data");
  write_genotypes(pop, order, dir / "genotypes.txt");
  {
    OutFile f(dir / "segfill.options");
    f.write(options_text(pop));
    f.close();
  }
  if (!truth) return;
  write_truth_animals(pop, order, dir / "truth" / "animals.txt");
  write_truth_records(pop, order, dir / "truth" / "genotypes.txt",
                      dir / "truth" / "haplotypes.txt");
}

}  // namespace segfill_tools
