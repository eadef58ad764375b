/*
 * Formats counters and frequencies already held in RunState as log lines and changes none of them,
 * so they must be filled before these calls.
 */
#include "io/input_stats.hpp"

#include <algorithm>

#include "io/code_frequencies.hpp"

namespace segfill {

void write_input_statistics(const RunState& rs, const StepRole& step, OutFile& log) {
  const Loci& loc = rs.loc;
  const int32_t nloci = rs.map.nloci;
  write_free(log, {rs.nread, " records read from file genotypes.txt"});
  // The split is logged only when iteration 1 left records out.
  if (rs.nhdused < rs.nread) {
    write_free(log, {rs.nhdused, " high  density genotypes used in iter 1"});
    write_free(log, {rs.nread - rs.nhdused, " lower density genotypes used in later iters"});
  }
  write_free(log, {});
  write_free(log, {"Frequency of genotype codes input in step ", step.number});
  write_code_frequency_lines(log, rs.codefreq, rs.nread, nloci);
  write_free(log, {});
  write_free(log, {"Allele frequencies estimated"});
  // At most ten loci share this line, fewer on a shorter map.
  Fixed sample;
  for (int32_t j = 1; j <= std::min(10, nloci); ++j) sample.F(8, 4, loc.afreq(j));
  sample.write(log);
  write_free(log, {});
}

void write_iteration2_lines(const RunState& rs, OutFile& log) {
  // Nothing is logged when iteration 2 used no records or all of them; 300 of 1000 logs 300 and
  // 700.
  if (rs.nused2 < 1 || rs.nused2 >= rs.nread) return;
  write_free(log, {rs.nused2, " medium and high density genotypes used in iter 2"});
  write_free(log, {rs.nread - rs.nused2, " low density genotypes used in iters 3+"});
}

}  // namespace segfill
