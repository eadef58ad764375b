#pragma once
// Population simulator: a small historical population run forward long enough to carry linkage
// disequilibrium, a livestock pedigree grown from it, gene-drop of its haplotypes, SNP chips of
// three densities, and the four input files of segfill plus the true genotypes and haplotypes.
//
// Everything is drawn from one Rng stream in a fixed order, so a seed fixes every output byte.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace segfill_tools {

// xoshiro256** seeded through splitmix64; the distributions below are our own, so the stream
// does not depend on the standard library's implementation.
class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  std::uint64_t next();
  double uniform();                      // [0, 1)
  std::uint64_t below(std::uint64_t n);  // [0, n), n >= 1
  int poisson(double mean);

 private:
  std::array<std::uint64_t, 4> s_{};
};

struct SimParams {
  std::string preset = "tiny";
  std::uint64_t seed = 1;
  // Pedigree.
  int animals = 40;
  int generations = 4;  // founders included
  int sires_per_generation = 2;
  // Genome.
  int chromosomes = 2;  // the X, when asked for, is the last of them
  int snps_per_chrom = 150;
  bool x_chrom = false;
  double morgans = 0.3;  // genetic length of each chromosome; 1 cM per Mb
  // Historical population.
  int ne = 100;
  int hist_generations = 200;
  double mutation_rate = 1e-5;  // per locus and generation
  double min_maf = 0.05;
  // Chips: chip 1 carries every SNP, chips 2 and 3 evenly spread subsets.
  double hd_share = 0.4;
  double md_share = 0.3;
  double ld_share = 0.1;  // the rest of the animals are not genotyped
  double md_density = 0.1;
  double ld_density = 0.03;
  double missing_rate = 0.01;
  double error_rate = 0.002;
};

inline constexpr int kChips = 3;
inline constexpr int kMissingDigit = 5;

// Animals of the pedigree's first generation (unknown parents).
int founder_count(const SimParams& p);

// Sets every parameter to the preset's value; false for an unknown name.
bool apply_preset(std::string_view name, SimParams& p);
// Empty when the parameters can be simulated, else a message naming the flag at fault.
std::string check_params(const SimParams& p);

struct SimArgs {
  SimParams params;
  std::filesystem::path out;
  bool truth = true;  // --no-truth: only segfill's four input files
  bool help = false;
  std::string error;  // empty when the command line is good
};
SimArgs parse_sim_args(const std::vector<std::string>& args);
std::string sim_usage();

struct Animal {
  std::int32_t id = 0;
  char sex = 'F';
  int sire = -1;  // index into Population::animals, -1 when unknown
  int dam = -1;
  std::int32_t birth = 0;  // YYYYMMDD
  int generation = 0;
  int chip = 0;  // 0 = not genotyped
};

enum class AnimalClass { high_density, lower_density, ungenotyped };
AnimalClass class_of(const Animal& a);
std::string_view class_name(AnimalClass c);

struct SnpMap {
  std::vector<int> chrom;                          // per locus, 1-based
  std::vector<std::int64_t> position;              // per locus, base pairs
  std::vector<int> chrom_start;                    // first locus of each chromosome, plus the end
  std::array<std::vector<int>, kChips> chip_loci;  // per chip, the loci it carries, ascending
  int x_chrom = 0;                                 // chromosome number of the X, 0 when none
  int loci() const { return static_cast<int>(chrom.size()); }
  bool on_x(int locus) const { return x_chrom != 0 && chrom[locus] == x_chrom; }
};

// Bit-packed haplotypes, 64 loci per word; each chromosome starts on a word of its own so that
// crossovers work chromosome by chromosome.
class HaplotypeStore {
 public:
  void init(const SnpMap& map, int animals);
  int allele(int animal, int side, int locus) const {
    const std::uint64_t w = bits_[word_index(animal, side, locus)];
    return static_cast<int>((w >> bit_[locus]) & 1u);
  }
  std::uint64_t* chrom_words(int animal, int side, int chrom_index) {
    return &bits_[base(animal, side) + chrom_offset_[chrom_index]];
  }
  const std::uint64_t* chrom_words(int animal, int side, int chrom_index) const {
    return &bits_[base(animal, side) + chrom_offset_[chrom_index]];
  }
  int chrom_word_count(int chrom_index) const {
    return chrom_offset_[chrom_index + 1] - chrom_offset_[chrom_index];
  }

 private:
  std::size_t base(int animal, int side) const {
    return (static_cast<std::size_t>(animal) * 2 + static_cast<std::size_t>(side)) * words_;
  }
  std::size_t word_index(int animal, int side, int locus) const {
    return base(animal, side) + static_cast<std::size_t>(word_[locus]);
  }
  std::vector<int> chrom_offset_;  // word offset of each chromosome, plus the total
  std::vector<int> word_;          // per locus, word within a haplotype
  std::vector<int> bit_;           // per locus, bit within its word
  std::size_t words_ = 0;
  std::vector<std::uint64_t> bits_;
};

struct Population {
  SimParams params;
  SnpMap map;
  std::vector<Animal> animals;  // pedigree order: parents before their progeny
  // Side 0 came from the sire, side 1 from the dam; on the X a male holds his dam's X on both.
  HaplotypeStore haps;
  // Per animal, the record of its chip as genotypes.txt holds it: one digit per marker.
  std::vector<std::string> observed;

  int genotype(int animal, int locus) const {
    return haps.allele(animal, 0, locus) + haps.allele(animal, 1, locus);
  }
};

Population simulate(const SimParams& p);

// Writes pedigree.file, chromosome.data, genotypes.txt, segfill.options and, with truth, truth/
// into dir, creating it when needed. Throws std::runtime_error naming the file on failure.
void write_data_set(const Population& pop, const std::filesystem::path& dir, bool truth = true);

// The option file's text, with values fitted to the data set's size.
std::string options_text(const Population& pop);

}  // namespace segfill_tools
