// Presets, parameter checks and the command line of simulate.

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>

#include "sim_lib.hpp"

namespace segfill_tools {

namespace {

// Succeeds only when the whole string is one decimal integer within lo..hi. from_chars skips no
// blanks and takes no plus sign, so "+5", " 5", "5k" and an empty string fail, and a number too
// large for long long comes back as an error code, not a wrapped value.
bool parse_int(const std::string& s, long long lo, long long hi, long long& v) {
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && ptr == end && v >= lo && v <= hi;
}

// No range test here: from_chars also reads "inf" and "nan", which then have to be turned away by
// check_params.
bool parse_real(const std::string& s, double& v) {
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// Fills a fresh q and assigns it at the end, so an unknown name leaves p untouched, while a known
// one replaces every parameter except the seed.
bool apply_preset(std::string_view name, SimParams& p) {
  SimParams q;  // the defaults are the tiny preset
  q.seed = p.seed;
  // Nothing to set, but the name still has to be recognised or it would fall through to the
  // failure branch.
  if (name == "tiny") {
  } else if (name == "small") {
    q.animals = 2000;
    q.generations = 6;
    q.sires_per_generation = 8;
    q.chromosomes = 3;
    q.snps_per_chrom = 2000;
    q.morgans = 1.0;
    q.hd_share = 0.25;
    q.md_share = 0.5;
    q.ld_share = 0.1;
  } else if (name == "large") {
    q.animals = 10000;
    q.generations = 8;
    q.sires_per_generation = 12;
    q.chromosomes = 10;
    q.snps_per_chrom = 5000;
    q.morgans = 1.0;
    q.hd_share = 0.2;
    q.md_share = 0.65;
    q.ld_share = 0.0;
  } else {
    return false;
  }
  q.preset = std::string(name);
  p = q;
  return true;
}

// Returns the message for the first broken rule, or an empty string. Order matters: generations is
// checked before founder_count divides by a value derived from it.
std::string check_params(const SimParams& p) {
  if (p.animals < 10 || p.animals > 2000000) return "--animals must be 10..2000000";
  if (p.generations < 2 || p.generations > 20) return "--generations must be 2..20";
  if (p.sires_per_generation < 1) return "--sires must be at least 1";
  // build_pedigree turns the first animal of a generation male and the last female when a sex is
  // absent, which takes two distinct animals. With 10 animals, 6 generations and 4 sires,
  // founder_count gives max(4 + 2, 1) = 6, leaving 4 where 2 * 5 = 10 are needed, so that is
  // refused.
  if (p.animals - founder_count(p) < 2 * (p.generations - 1)) {
    return "--animals too few for --generations and --sires (each generation needs 2 animals)";
  }
  if (p.chromosomes < 1 || p.chromosomes > 99) return "--chromosomes must be 1..99";
  if (p.snps_per_chrom < 10 || p.snps_per_chrom > 200000) {
    return "--snps-per-chrom must be 10..200000";
  }
  // The real-valued checks are written as a negated "in range" because every comparison with NaN
  // is false; testing for "out of range" would let NaN through.
  if (!(p.morgans >= 0.01 && p.morgans <= 10.0)) return "--morgans must be 0.01..10";
  // Candidate loci get one base-pair bin each, at 1 cM per Mb.
  if (p.morgans * 1e8 < 5.0 * p.snps_per_chrom) return "--morgans too short for --snps-per-chrom";
  if (p.ne < 2 || p.ne > 100000) return "--ne must be 2..100000";
  if (p.hist_generations < 0 || p.hist_generations > 100000) {
    return "--hist-generations must be 0..100000";
  }
  if (!(p.mutation_rate >= 0.0 && p.mutation_rate <= 0.1)) return "--mutation-rate must be 0..0.1";
  if (!(p.min_maf >= 0.0 && p.min_maf < 0.5)) return "--min-maf must be at least 0 and below 0.5";
  const double shares[] = {p.hd_share, p.md_share, p.ld_share};
  const char* share_flags[] = {"--hd-share", "--md-share", "--ld-share"};
  for (int k = 0; k < 3; ++k) {
    if (!(shares[k] >= 0.0 && shares[k] <= 1.0))
      return std::string(share_flags[k]) + " must be 0..1";
  }
  // The tolerance absorbs binary rounding of decimal shares that are meant to add up to exactly 1.
  // Whatever is left below 1 stays ungenotyped: preset small sums to 0.85, so 300 of its 2000
  // animals get no chip.
  if (p.hd_share + p.md_share + p.ld_share > 1.0 + 1e-9) {
    return "--hd-share, --md-share and --ld-share add up to more than 1";
  }
  if (!(p.md_density > 0.0 && p.md_density <= 1.0))
    return "--md-density must be above 0, at most 1";
  if (!(p.ld_density > 0.0 && p.ld_density <= 1.0))
    return "--ld-density must be above 0, at most 1";
  // Capping both rates at 0.5 keeps their sum at 1 or less, which observe relies on when it splits
  // a single uniform draw into missing, wrong and correct calls.
  if (!(p.missing_rate >= 0.0 && p.missing_rate <= 0.5)) return "--missing-rate must be 0..0.5";
  if (!(p.error_rate >= 0.0 && p.error_rate <= 0.5)) return "--error-rate must be 0..0.5";
  return {};
}

// Ranges and preset sizes are typed out in this text, so a change in check_params or apply_preset
// has to be repeated here.
std::string sim_usage() {
  return "usage: simulate --out DIR [--preset tiny|small|large] [options]\n"
         "Writes pedigree.file, chromosome.data, genotypes.txt, segfill.options and truth/ "
         "into DIR.\n"
         "  --seed N               random seed (default 1); a seed fixes every output byte\n"
         "  --animals N            pedigree size\n"
         "  --generations N        pedigree generations, founders included (2..20)\n"
         "  --sires N              sires used per generation\n"
         "  --chromosomes N        chromosomes, the X included (1..99)\n"
         "  --snps-per-chrom N     SNPs on each chromosome\n"
         "  --x | --no-x           make the last chromosome the X (default: no X)\n"
         "  --morgans F            genetic length of each chromosome (1 cM per Mb)\n"
         "  --ne N                 effective size of the historical population\n"
         "  --hist-generations N   generations of the historical population\n"
         "  --mutation-rate F      mutations per locus and generation in the history\n"
         "  --min-maf F            least minor allele frequency of a kept SNP\n"
         "  --hd-share F           share of animals on chip 1 (every SNP)\n"
         "  --md-share F           share of animals on chip 2 (medium density)\n"
         "  --ld-share F           share of animals on chip 3 (low density); the rest are "
         "not genotyped\n"
         "  --md-density F         share of the SNPs on chip 2\n"
         "  --ld-density F         share of the SNPs on chip 3\n"
         "  --missing-rate F       share of calls written as missing (digit 5)\n"
         "  --error-rate F         share of calls written as a wrong genotype\n"
         "  --no-truth             leave out truth/ (the input files alone)\n"
         "  --help                 this text\n"
         "Presets: tiny (40 animals, 2 x 150 SNPs), small (2000 animals, 3 x 2000 SNPs),\n"
         "large (10000 animals, 10 x 5000 SNPs). Flags after the preset override it.\n";
}

// Stops at the first fault and reports it in error. An unknown preset is found in the first pass
// and therefore wins even over --help.
SimArgs parse_sim_args(const std::vector<std::string>& args) {
  SimArgs r;
  // The preset comes first wherever it stands, so that every other flag overrides it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    // A trailing --preset without a value is passed over here; the second pass reports it.
    if (args[i] == "--preset" && i + 1 < args.size()) {
      value = args[i + 1];
    } else if (args[i].rfind("--preset=", 0) == 0) {
      value = args[i].substr(9);
    } else {
      continue;
    }
    if (!apply_preset(value, r.params)) {
      r.error = "unknown preset '" + value + "' (tiny, small or large)";
      return r;
    }
  }

  using Setter = std::function<bool(const std::string&)>;
  SimParams& p = r.params;
  // The setter outlives this call but refers to the field itself, not to the parameter. The 32-bit
  // limits passed in make the narrowing cast lossless; the meaningful ranges are left to
  // check_params.
  auto int_flag = [](int& dest, long long lo, long long hi) -> Setter {
    return [&dest, lo, hi](const std::string& s) {
      long long v = 0;
      if (!parse_int(s, lo, hi, v)) return false;
      dest = static_cast<int>(v);
      return true;
    };
  };
  auto real_flag = [](double& dest) -> Setter {
    return [&dest](const std::string& s) { return parse_real(s, dest); };
  };
  // --preset was applied above, yet it needs an entry so that the second pass consumes its value
  // instead of calling the flag unknown.
  const std::map<std::string, Setter> valued = {
      {"--preset", [](const std::string&) { return true; }},
      {"--seed",
       [&p](const std::string& s) {
         long long v = 0;
         if (!parse_int(s, 0, INT64_MAX, v)) return false;
         p.seed = static_cast<std::uint64_t>(v);
         return true;
       }},
      {"--out",
       [&r](const std::string& s) {
         r.out = s;
         return !s.empty();
       }},
      {"--animals", int_flag(p.animals, INT32_MIN, INT32_MAX)},
      {"--generations", int_flag(p.generations, INT32_MIN, INT32_MAX)},
      {"--sires", int_flag(p.sires_per_generation, INT32_MIN, INT32_MAX)},
      {"--chromosomes", int_flag(p.chromosomes, INT32_MIN, INT32_MAX)},
      {"--snps-per-chrom", int_flag(p.snps_per_chrom, INT32_MIN, INT32_MAX)},
      {"--morgans", real_flag(p.morgans)},
      {"--ne", int_flag(p.ne, INT32_MIN, INT32_MAX)},
      {"--hist-generations", int_flag(p.hist_generations, INT32_MIN, INT32_MAX)},
      {"--mutation-rate", real_flag(p.mutation_rate)},
      {"--min-maf", real_flag(p.min_maf)},
      {"--hd-share", real_flag(p.hd_share)},
      {"--md-share", real_flag(p.md_share)},
      {"--ld-share", real_flag(p.ld_share)},
      {"--md-density", real_flag(p.md_density)},
      {"--ld-density", real_flag(p.ld_density)},
      {"--missing-rate", real_flag(p.missing_rate)},
      {"--error-rate", real_flag(p.error_rate)},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool inline_value = false;
    // Splits at the first equals sign only, so "--out=a=b" gives the value "a=b".
    if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inline_value = true;
    }
    // Returns before the --out and range checks, so help works on its own; arguments after it are
    // not looked at.
    if (flag == "--help" || flag == "-h") {
      r.help = true;
      return r;
    }
    if (flag == "--x" || flag == "--no-x" || flag == "--no-truth") {
      if (inline_value) {
        r.error = flag + " takes no value";
        return r;
      }
      if (flag == "--no-truth")
        r.truth = false;
      else
        p.x_chrom = flag == "--x";
      continue;
    }
    const auto it = valued.find(flag);
    if (it == valued.end()) {
      r.error = "unknown flag '" + args[i] + "'";
      return r;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        r.error = flag + " needs a value";
        return r;
      }
      // The next argument is taken whatever it looks like: "--seed --x" is reported as a bad
      // value, not as a missing one.
      value = args[++i];
    }
    if (!it->second(value)) {
      r.error = "bad value '" + value + "' for " + flag;
      return r;
    }
  }
  if (r.out.empty()) {
    r.error = "--out DIR is required";
    return r;
  }
  // Runs once all flags are in, so their order is irrelevant: "--preset small --hd-share 0.9" sums
  // to 1.5 and fails unless the other shares are lowered anywhere on the line.
  r.error = check_params(p);
  return r;
}

}  // namespace segfill_tools
