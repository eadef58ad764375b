#include "sim_lib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace segfill_tools {

namespace {

constexpr double kBpPerMorgan = 1e8;
// Candidate loci per kept SNP: drift fixes most loci of a small population, so the history
// runs on more loci than the chips need and the segregating ones are kept.
constexpr int kCandidateFactor = 5;
// Birth years: founders from 1980, the last generation in 2022..2026.
constexpr int kFirstYear = 1980;
constexpr int kLastGenerationYear = 2022;
constexpr int kYearWindow = 5;

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

int words_for(int loci) { return (loci + 63) / 64; }

void set_bit(std::uint64_t* w, int i) { w[i >> 6] |= std::uint64_t{1} << (i & 63); }
void flip_bit(std::uint64_t* w, int i) { w[i >> 6] ^= std::uint64_t{1} << (i & 63); }
int get_bit(const std::uint64_t* w, int i) {
  return static_cast<int>((w[i >> 6] >> (i & 63)) & 1u);
}

// Copies loci [from, to) of src into dst, leaving dst's other loci alone.
void copy_bits(const std::uint64_t* src, std::uint64_t* dst, int from, int to) {
  if (from >= to) return;
  const int wf = from >> 6;
  const int wt = (to - 1) >> 6;
  const std::uint64_t first_mask = ~std::uint64_t{0} << (from & 63);
  const std::uint64_t last_mask = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
  if (wf == wt) {
    const std::uint64_t m = first_mask & last_mask;
    dst[wf] = (dst[wf] & ~m) | (src[wf] & m);
    return;
  }
  dst[wf] = (dst[wf] & ~first_mask) | (src[wf] & first_mask);
  std::copy(src + wf + 1, src + wt, dst + wf + 1);
  dst[wt] = (dst[wt] & ~last_mask) | (src[wt] & last_mask);
}

// Loci of one chromosome: base-pair positions, and the genetic length crossovers are drawn on.
struct ChromGeometry {
  std::vector<std::int64_t> pos;
  double morgans = 1.0;
  std::int64_t bp = 0;
  int loci() const { return static_cast<int>(pos.size()); }
};

// A gamete of a parent whose two haplotypes are a and b: the number of crossovers is Poisson
// with mean the chromosome's length in Morgans, each at a uniform point between two loci.
void make_gamete(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* out,
                 const ChromGeometry& g, Rng& rng, std::vector<int>& cuts) {
  const bool start_b = rng.below(2) == 1;
  const int k = rng.poisson(g.morgans);
  cuts.clear();
  for (int i = 0; i < k; ++i) {
    const double x = rng.uniform() * static_cast<double>(g.bp);
    const auto it = std::lower_bound(g.pos.begin(), g.pos.end(), static_cast<std::int64_t>(x));
    cuts.push_back(static_cast<int>(it - g.pos.begin()));
  }
  std::sort(cuts.begin(), cuts.end());
  const std::uint64_t* first = start_b ? b : a;
  const std::uint64_t* second = start_b ? a : b;
  const int words = words_for(g.loci());
  std::copy(first, first + words, out);
  for (std::size_t i = 0; i < cuts.size(); i += 2) {
    const int to = i + 1 < cuts.size() ? cuts[i + 1] : g.loci();
    copy_bits(second, out, cuts[i], to);
  }
}

// Positions of n loci on a chromosome of bp base pairs: one locus in each of n equal bins.
std::vector<std::int64_t> draw_positions(int n, std::int64_t bp, Rng& rng) {
  std::vector<std::int64_t> pos(static_cast<std::size_t>(n));
  const double width = static_cast<double>(bp) / n;
  for (int k = 0; k < n; ++k) {
    pos[static_cast<std::size_t>(k)] = 1 + static_cast<std::int64_t>((k + rng.uniform()) * width);
  }
  return pos;
}

// Wright-Fisher population of ne diploids, started from random polymorphic loci in linkage
// equilibrium; drift builds up linkage disequilibrium that recombination breaks down with
// distance. Returns the 2 * ne haplotypes of the last generation.
std::vector<std::uint64_t> run_history(const ChromGeometry& g, const SimParams& p, Rng& rng) {
  const int m = g.loci();
  const std::size_t words = static_cast<std::size_t>(words_for(m));
  const int haps = 2 * p.ne;
  std::vector<std::uint64_t> cur(static_cast<std::size_t>(haps) * words, 0);
  std::vector<std::uint64_t> next(cur.size(), 0);
  for (int l = 0; l < m; ++l) {
    const double f = 0.05 + 0.9 * rng.uniform();
    for (int h = 0; h < haps; ++h) {
      if (rng.uniform() < f) set_bit(&cur[static_cast<std::size_t>(h) * words], l);
    }
  }
  std::vector<int> cuts;
  const double mutations_per_hap = p.mutation_rate * m;
  for (int gen = 0; gen < p.hist_generations; ++gen) {
    for (int h = 0; h < haps; ++h) {
      const std::size_t parent =
          static_cast<std::size_t>(rng.below(static_cast<std::uint64_t>(p.ne)));
      std::uint64_t* out = &next[static_cast<std::size_t>(h) * words];
      make_gamete(&cur[2 * parent * words], &cur[(2 * parent + 1) * words], out, g, rng, cuts);
      const int k = rng.poisson(mutations_per_hap);
      for (int i = 0; i < k; ++i)
        flip_bit(out, static_cast<int>(rng.below(static_cast<std::uint64_t>(m))));
    }
    cur.swap(next);
  }
  return cur;
}

// The n loci to keep among the history's candidates: evenly spread among those whose minor
// allele frequency reaches min_maf; when too few do, the most polymorphic of the others too.
std::vector<int> choose_snps(const std::vector<std::uint64_t>& pool, int haps, int m, int n,
                             double min_maf) {
  const std::size_t words = static_cast<std::size_t>(words_for(m));
  std::vector<int> count(static_cast<std::size_t>(m), 0);
  for (int h = 0; h < haps; ++h) {
    const std::uint64_t* w = &pool[static_cast<std::size_t>(h) * words];
    for (int l = 0; l < m; ++l) count[static_cast<std::size_t>(l)] += get_bit(w, l);
  }
  std::vector<int> good;
  std::vector<int> rest;
  for (int l = 0; l < m; ++l) {
    const int c = count[static_cast<std::size_t>(l)];
    const double maf = static_cast<double>(std::min(c, haps - c)) / haps;
    (maf >= min_maf && c > 0 && c < haps ? good : rest).push_back(l);
  }
  std::vector<int> keep;
  if (static_cast<int>(good.size()) >= n) {
    for (int i = 0; i < n; ++i) {
      keep.push_back(
          good[static_cast<std::size_t>((i + 0.5) * static_cast<double>(good.size()) / n)]);
    }
    return keep;
  }
  auto minor = [&](int l) {
    const int c = count[static_cast<std::size_t>(l)];
    return std::min(c, haps - c);
  };
  std::stable_sort(rest.begin(), rest.end(), [&](int x, int y) { return minor(x) > minor(y); });
  keep = good;
  keep.insert(keep.end(), rest.begin(), rest.begin() + (n - static_cast<int>(good.size())));
  std::sort(keep.begin(), keep.end());
  return keep;
}

std::vector<std::uint64_t> compact(const std::vector<std::uint64_t>& pool, int haps, int m,
                                   const std::vector<int>& keep) {
  const std::size_t from_words = static_cast<std::size_t>(words_for(m));
  const std::size_t to_words = static_cast<std::size_t>(words_for(static_cast<int>(keep.size())));
  std::vector<std::uint64_t> out(static_cast<std::size_t>(haps) * to_words, 0);
  for (int h = 0; h < haps; ++h) {
    const std::uint64_t* src = &pool[static_cast<std::size_t>(h) * from_words];
    std::uint64_t* dst = &out[static_cast<std::size_t>(h) * to_words];
    for (std::size_t i = 0; i < keep.size(); ++i) {
      if (get_bit(src, keep[i])) set_bit(dst, static_cast<int>(i));
    }
  }
  return out;
}

std::int32_t draw_birth(int generation, int generations, Rng& rng) {
  const int interval = (kLastGenerationYear - kFirstYear) / (generations - 1);
  const int width = generation == generations - 1 ? kYearWindow : std::min(kYearWindow, interval);
  const int start =
      generation == generations - 1 ? kLastGenerationYear : kFirstYear + generation * interval;
  const int year = start + static_cast<int>(rng.below(static_cast<std::uint64_t>(width)));
  const int month = 1 + static_cast<int>(rng.below(12));
  const int day = 1 + static_cast<int>(rng.below(28));
  return year * 10000 + month * 100 + day;
}

template <class T>
void shuffle(std::vector<T>& v, Rng& rng) {
  for (std::size_t i = v.size(); i > 1; --i) {
    std::swap(v[i - 1], v[static_cast<std::size_t>(rng.below(i))]);
  }
}

// Overlapping generations: each takes its sires from a few males of the generation before, its
// dams at random from the females of the two generations before, so sires have many progeny and
// dams few. Within a generation animals stand in order of birth.
std::vector<Animal> build_pedigree(const SimParams& p, Rng& rng) {
  const int n0 = founder_count(p);
  int total = p.animals;
  // segfill's ID table probes 17 slots apart in a table of twice the pedigree's size; with a
  // pedigree size divisible by 17 a probe cycle covers only some slots and can fill up.
  if (total % 17 == 0) ++total;
  const int rest = total - n0;
  std::vector<int> sizes(static_cast<std::size_t>(p.generations));
  sizes[0] = n0;
  for (int g = 1; g < p.generations; ++g) {
    sizes[static_cast<std::size_t>(g)] =
        rest / (p.generations - 1) + (g <= rest % (p.generations - 1) ? 1 : 0);
  }

  std::vector<Animal> animals;
  std::vector<std::pair<int, int>> gen_range;  // [first, end) per generation
  auto sort_by_birth = [&](int first) {
    std::stable_sort(animals.begin() + first, animals.end(),
                     [](const Animal& x, const Animal& y) { return x.birth < y.birth; });
  };
  for (int i = 0; i < n0; ++i) {
    Animal a;
    a.sex = i < p.sires_per_generation ? 'M' : 'F';
    a.birth = draw_birth(0, p.generations, rng);
    animals.push_back(a);
  }
  sort_by_birth(0);
  gen_range.emplace_back(0, n0);

  for (int g = 1; g < p.generations; ++g) {
    std::vector<int> males;
    std::vector<int> females;
    for (int back = 1; back <= 2 && g - back >= 0; ++back) {
      const auto [first, end] = gen_range[static_cast<std::size_t>(g - back)];
      for (int a = first; a < end; ++a) {
        (animals[static_cast<std::size_t>(a)].sex == 'M' ? males : females).push_back(a);
      }
    }
    // Males of the generation just before come first, so sires are young when there are enough.
    std::vector<int> sires;
    {
      std::vector<int> young;
      std::vector<int> old;
      const int young_first = gen_range[static_cast<std::size_t>(g - 1)].first;
      for (int m : males) (m >= young_first ? young : old).push_back(m);
      shuffle(young, rng);
      shuffle(old, rng);
      young.insert(young.end(), old.begin(), old.end());
      const std::size_t k =
          std::min(young.size(), static_cast<std::size_t>(p.sires_per_generation));
      sires.assign(young.begin(), young.begin() + static_cast<std::ptrdiff_t>(k));
    }
    const int first = static_cast<int>(animals.size());
    const int n = sizes[static_cast<std::size_t>(g)];
    for (int i = 0; i < n; ++i) {
      Animal a;
      a.generation = g;
      a.sire = sires[static_cast<std::size_t>(rng.below(sires.size()))];
      a.dam = females[static_cast<std::size_t>(rng.below(females.size()))];
      a.sex = rng.below(2) == 0 ? 'M' : 'F';
      a.birth = draw_birth(g, p.generations, rng);
      animals.push_back(a);
    }
    // The next generation needs a sire and a dam from this one or the one before.
    bool has_male = false;
    bool has_female = false;
    for (int a = first; a < first + n; ++a) {
      (animals[static_cast<std::size_t>(a)].sex == 'M' ? has_male : has_female) = true;
    }
    if (!has_male) animals[static_cast<std::size_t>(first)].sex = 'M';
    if (!has_female) animals[static_cast<std::size_t>(first + n - 1)].sex = 'F';
    sort_by_birth(first);
    gen_range.emplace_back(first, first + n);
  }

  // IDs spread over the positive 32-bit range, unrelated to the file order.
  std::unordered_set<std::int32_t> used;
  for (Animal& a : animals) {
    std::int32_t id = 0;
    do {
      id = static_cast<std::int32_t>(1000 + rng.below(std::uint64_t{INT32_MAX} - 1000 + 1));
    } while (!used.insert(id).second);
    a.id = id;
  }
  return animals;
}

// Which animals are not genotyped (the oldest dams first, and a few old sires), and the chip of
// every other: sires first on the high-density chip, the rest at random.
void assign_chips(std::vector<Animal>& animals, const SimParams& p, Rng& rng) {
  const int n = static_cast<int>(animals.size());
  const int n_hd = std::min(n, static_cast<int>(std::lround(p.hd_share * n)));
  const int n_md = std::min(n - n_hd, static_cast<int>(std::lround(p.md_share * n)));
  const int n_ld = std::min(n - n_hd - n_md, static_cast<int>(std::lround(p.ld_share * n)));
  const int n_none = n - n_hd - n_md - n_ld;

  std::vector<bool> is_sire(static_cast<std::size_t>(n), false);
  std::vector<bool> is_dam(static_cast<std::size_t>(n), false);
  for (const Animal& a : animals) {
    if (a.sire >= 0) is_sire[static_cast<std::size_t>(a.sire)] = true;
    if (a.dam >= 0) is_dam[static_cast<std::size_t>(a.dam)] = true;
  }
  std::vector<bool> typed(static_cast<std::size_t>(n), true);
  int untyped = 0;
  auto take = [&](std::vector<int>& from) {
    shuffle(from, rng);
    for (int a : from) {
      if (untyped == n_none) return;
      if (!typed[static_cast<std::size_t>(a)]) continue;
      typed[static_cast<std::size_t>(a)] = false;
      ++untyped;
    }
  };

  int n_sires = 0;
  std::vector<int> old_sires;
  for (int a = 0; a < n; ++a) {
    if (!is_sire[static_cast<std::size_t>(a)]) continue;
    ++n_sires;
    if (animals[static_cast<std::size_t>(a)].generation <= (p.generations - 1) / 2)
      old_sires.push_back(a);
  }
  {
    const int quota = std::min(n_none / 5, std::max(1, n_sires / 10));
    shuffle(old_sires, rng);
    for (int i = 0; i < quota && i < static_cast<int>(old_sires.size()); ++i) {
      typed[static_cast<std::size_t>(old_sires[static_cast<std::size_t>(i)])] = false;
      ++untyped;
    }
  }
  for (int g = 0; g < p.generations && untyped < n_none; ++g) {
    std::vector<int> dams;
    std::vector<int> other_females;
    for (int a = 0; a < n; ++a) {
      const Animal& x = animals[static_cast<std::size_t>(a)];
      if (x.generation != g || x.sex != 'F') continue;
      (is_dam[static_cast<std::size_t>(a)] ? dams : other_females).push_back(a);
    }
    take(dams);
    take(other_females);
  }
  for (int g = 0; g < p.generations && untyped < n_none; ++g) {
    std::vector<int> males;
    for (int a = 0; a < n; ++a) {
      if (animals[static_cast<std::size_t>(a)].generation == g) males.push_back(a);
    }
    take(males);
  }

  std::vector<int> sires;
  std::vector<int> others;
  for (int a = 0; a < n; ++a) {
    if (!typed[static_cast<std::size_t>(a)]) continue;
    (is_sire[static_cast<std::size_t>(a)] ? sires : others).push_back(a);
  }
  shuffle(sires, rng);
  shuffle(others, rng);
  sires.insert(sires.end(), others.begin(), others.end());
  for (std::size_t i = 0; i < sires.size(); ++i) {
    const int chip = static_cast<int>(i) < n_hd ? 1 : static_cast<int>(i) < n_hd + n_md ? 2 : 3;
    animals[static_cast<std::size_t>(sires[i])].chip = chip;
  }
}

// Chip 1 carries every SNP; chips 2 and 3 an evenly spread share of each chromosome's SNPs.
void build_chips(SnpMap& map, const SimParams& p) {
  const double density[kChips] = {1.0, p.md_density, p.ld_density};
  const int chroms = static_cast<int>(map.chrom_start.size()) - 1;
  for (int chip = 0; chip < kChips; ++chip) {
    std::vector<int>& loci = map.chip_loci[static_cast<std::size_t>(chip)];
    for (int c = 0; c < chroms; ++c) {
      const int first = map.chrom_start[static_cast<std::size_t>(c)];
      const int n = map.chrom_start[static_cast<std::size_t>(c) + 1] - first;
      const int k =
          chip == 0 ? n : std::clamp(static_cast<int>(std::lround(density[chip] * n)), 1, n);
      for (int i = 0; i < k; ++i) {
        loci.push_back(first + static_cast<int>((i + 0.5) * n / k));
      }
    }
  }
}

// The record of one genotyped animal: missing calls as digit 5, errors as another genotype (the
// other homozygote where a male's X allows only homozygotes).
std::string observe(const Population& pop, int a, Rng& rng) {
  const Animal& x = pop.animals[static_cast<std::size_t>(a)];
  const std::vector<int>& loci = pop.map.chip_loci[static_cast<std::size_t>(x.chip - 1)];
  std::string s(loci.size(), '0');
  const double miss = pop.params.missing_rate;
  const double err = pop.params.error_rate;
  for (std::size_t k = 0; k < loci.size(); ++k) {
    const int locus = loci[k];
    int g = pop.genotype(a, locus);
    const double u = rng.uniform();
    if (u < miss) {
      g = kMissingDigit;
    } else if (u < miss + err) {
      if (x.sex == 'M' && pop.map.on_x(locus)) {
        g = 2 - g;
      } else {
        g = (g + 1 + static_cast<int>(rng.below(2))) % 3;
      }
    }
    s[k] = static_cast<char>('0' + g);
  }
  return s;
}

}  // namespace

Rng::Rng(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (auto& s : s_) {
    x += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    s = z ^ (z >> 31);
  }
}

std::uint64_t Rng::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::uint64_t Rng::below(std::uint64_t n) {
  // Rejection keeps every value equally likely.
  const std::uint64_t threshold = (0 - n) % n;
  for (;;) {
    const std::uint64_t x = next();
    if (x >= threshold) return x % n;
  }
}

int Rng::poisson(double mean) {
  if (mean <= 0.0) return 0;
  if (mean < 30.0) {
    const double limit = std::exp(-mean);
    int k = 0;
    double prod = uniform();
    while (prod > limit) {
      ++k;
      prod *= uniform();
    }
    return k;
  }
  // Normal approximation through Box-Muller; exact tails do not matter at these means.
  const double u1 = 1.0 - uniform();
  const double u2 = uniform();
  const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  return std::max(0, static_cast<int>(std::lround(mean + std::sqrt(mean) * z)));
}

int founder_count(const SimParams& p) {
  // Founders weigh half a generation: the pedigree's first generation is the smallest.
  const double n0 = p.animals * 0.5 / (p.generations - 0.5);
  return std::max(p.sires_per_generation + 2, static_cast<int>(n0 + 0.5));
}

AnimalClass class_of(const Animal& a) {
  if (a.chip == 0) return AnimalClass::ungenotyped;
  return a.chip == 1 ? AnimalClass::high_density : AnimalClass::lower_density;
}

std::string_view class_name(AnimalClass c) {
  switch (c) {
    case AnimalClass::high_density:
      return "hd";
    case AnimalClass::lower_density:
      return "lower";
    case AnimalClass::ungenotyped:
      break;
  }
  return "none";
}

void HaplotypeStore::init(const SnpMap& map, int animals) {
  const int chroms = static_cast<int>(map.chrom_start.size()) - 1;
  chrom_offset_.assign(1, 0);
  word_.assign(static_cast<std::size_t>(map.loci()), 0);
  bit_.assign(static_cast<std::size_t>(map.loci()), 0);
  for (int c = 0; c < chroms; ++c) {
    const int first = map.chrom_start[static_cast<std::size_t>(c)];
    const int end = map.chrom_start[static_cast<std::size_t>(c) + 1];
    for (int l = first; l < end; ++l) {
      word_[static_cast<std::size_t>(l)] = chrom_offset_.back() + (l - first) / 64;
      bit_[static_cast<std::size_t>(l)] = (l - first) % 64;
    }
    chrom_offset_.push_back(chrom_offset_.back() + words_for(end - first));
  }
  words_ = static_cast<std::size_t>(chrom_offset_.back());
  bits_.assign(static_cast<std::size_t>(animals) * 2 * words_, 0);
}

Population simulate(const SimParams& p) {
  Rng rng(p.seed);
  Population pop;
  pop.params = p;
  pop.animals = build_pedigree(p, rng);

  // The genome: per chromosome a history on candidate loci, of which the chips keep some.
  SnpMap& map = pop.map;
  map.x_chrom = p.x_chrom ? p.chromosomes : 0;
  std::vector<ChromGeometry> geometry(static_cast<std::size_t>(p.chromosomes));
  std::vector<std::vector<std::uint64_t>> founder_pool(static_cast<std::size_t>(p.chromosomes));
  const int pool_haps = 2 * p.ne;
  map.chrom_start.push_back(0);
  for (int c = 0; c < p.chromosomes; ++c) {
    ChromGeometry cand;
    cand.morgans = p.morgans;
    cand.bp = static_cast<std::int64_t>(p.morgans * kBpPerMorgan);
    const int m = kCandidateFactor * p.snps_per_chrom;
    cand.pos = draw_positions(m, cand.bp, rng);
    const std::vector<std::uint64_t> history = run_history(cand, p, rng);
    const std::vector<int> keep = choose_snps(history, pool_haps, m, p.snps_per_chrom, p.min_maf);
    founder_pool[static_cast<std::size_t>(c)] = compact(history, pool_haps, m, keep);
    ChromGeometry& g = geometry[static_cast<std::size_t>(c)];
    g.morgans = cand.morgans;
    g.bp = cand.bp;
    for (int l : keep) {
      g.pos.push_back(cand.pos[static_cast<std::size_t>(l)]);
      map.chrom.push_back(c + 1);
      map.position.push_back(cand.pos[static_cast<std::size_t>(l)]);
    }
    map.chrom_start.push_back(map.loci());
  }
  build_chips(map, p);

  // Gene-drop: founders are gametes of the historical population, everyone else gametes of its
  // parents. On the X a son gets only his dam's X (kept on both sides), a daughter her sire's X.
  const int n = static_cast<int>(pop.animals.size());
  pop.haps.init(map, n);
  std::vector<int> cuts;
  for (int a = 0; a < n; ++a) {
    const Animal& x = pop.animals[static_cast<std::size_t>(a)];
    const bool founder = x.sire < 0;
    const std::size_t hist_sire =
        founder ? static_cast<std::size_t>(rng.below(static_cast<std::uint64_t>(p.ne))) : 0;
    const std::size_t hist_dam =
        founder ? static_cast<std::size_t>(rng.below(static_cast<std::uint64_t>(p.ne))) : 0;
    for (int c = 0; c < p.chromosomes; ++c) {
      const ChromGeometry& g = geometry[static_cast<std::size_t>(c)];
      const std::size_t w = static_cast<std::size_t>(pop.haps.chrom_word_count(c));
      const bool x_chrom = c + 1 == map.x_chrom;
      std::uint64_t* pat = pop.haps.chrom_words(a, 0, c);
      std::uint64_t* mat = pop.haps.chrom_words(a, 1, c);
      auto gamete_of = [&](std::size_t hist, int parent, std::uint64_t* out) {
        if (founder) {
          const std::vector<std::uint64_t>& pool = founder_pool[static_cast<std::size_t>(c)];
          make_gamete(&pool[2 * hist * w], &pool[(2 * hist + 1) * w], out, g, rng, cuts);
        } else {
          make_gamete(pop.haps.chrom_words(parent, 0, c), pop.haps.chrom_words(parent, 1, c), out,
                      g, rng, cuts);
        }
      };
      gamete_of(hist_dam, x.dam, mat);
      if (x_chrom && x.sex == 'M') {
        std::copy(mat, mat + w, pat);
      } else if (x_chrom && !founder) {
        const std::uint64_t* sire_x = pop.haps.chrom_words(x.sire, 1, c);
        std::copy(sire_x, sire_x + w, pat);
      } else {
        gamete_of(hist_sire, x.sire, pat);
      }
    }
  }

  assign_chips(pop.animals, p, rng);
  pop.observed.assign(static_cast<std::size_t>(n), std::string());
  for (int a = 0; a < n; ++a) {
    if (pop.animals[static_cast<std::size_t>(a)].chip > 0) {
      pop.observed[static_cast<std::size_t>(a)] = observe(pop, a, rng);
    }
  }
  return pop;
}

}  // namespace segfill_tools
