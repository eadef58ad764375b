#include "app/genotype_pass.hpp"

#include <string_view>

#include "data/pedigree.hpp"
#include "io/genotype_reader.hpp"
#include "phasing/allele_counts.hpp"
#include "phasing/fill.hpp"
#include "phasing/phasing_loops.hpp"

namespace segfill {

namespace {

// Whether this iteration phases the record of animal a; in the step's first iteration also
// counts its alleles and codes and sets its density class.
bool record_is_used(RunState& rs, int32_t a) {
  if (rs.iter == rs.iter1) {
    rs.nmiss = count_alleles(rs, a);
    count_codes(rs);
    const int32_t cls = density_class(rs.nmiss, rs.map.nloci, rs.haveprior);
    if (cls == 1) ++rs.nhdused;
    if (cls != 0) rs.an.density(a) = cls;
    return cls == 1;
  }
  if (rs.iter == 2) {
    if (rs.an.density(a) == 0) return false;
    ++rs.nused2;
  }
  return true;
}

}  // namespace

void genotype_record_pass(RunState& rs, MatchMode mode) {
  LineReader& in = rs.files.genotypes;
  Animals& an = rs.an;
  const bool report_unknown = rs.iter == rs.iter1 && rs.step == 1;
  std::string_view line;
  while (in.next(line)) {
    const GenotypeRecord rec = parse_genotype_fields(in, line);
    const int32_t a = find_animal(rs, rec.id);
    if (a == 0) {
      check_digit_characters(in, rec, rs.map.nloci);
      if (report_unknown) write_free(rs.files.log, {"no pedigree for genotyped animal ", rec.id});
      continue;
    }
    ++rs.nread;
    an.genorec(a) = rs.nread;
    an.animchip(a) = rec.chip;
    an.nobs(a) += place_record(rs, in, rec);
    if (rs.step >= 2) fill_from_previous_step(rs.prev, a, rs.loc.outgeno.data());
    if (record_is_used(rs, a)) phaseped(rs, a, mode);
  }
}

}  // namespace segfill
