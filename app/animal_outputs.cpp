#include "app/animal_outputs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "data/pedigree.hpp"
#include "io/digit_record.hpp"
#include "io/genotype_rematch.hpp"
#include "io/hap_filled.hpp"
#include "io/hap_inherit_records.hpp"
#include "io/hap_listings.hpp"
#include "io/hap_xseg.hpp"
#include "io/haplotypes_txt.hpp"
#include "phasing/accuracy.hpp"
#include "phasing/imputed_genotype.hpp"

namespace segfill {

namespace {

constexpr int32_t kEchoedAnimals = 10;
constexpr long kEchoedCodes = 50;
constexpr long kGenotypeDigitsPerLine = 999999999;

// Working space kept from animal to animal.
struct OutputLines {
  std::string genotypes, haplotypes, inherit;  // line buffers
  std::vector<int8_t> side1, side2;  // (0..nloci-1) the visited animal's alleles, locus order
  UnknownAlleleDigits unknown;       // haplotypes.txt digits of unknown alleles
  long x_from = 0;                   // 0-based first X-specific locus, nloci without an X
};

void open_outputs(RunState& rs) {
  Files& f = rs.files;
  write_free(f.log, {});
  rs.nhd = std::max(rs.nhd, rs.nref);
  write_hap_xseg(f.xseg, rs.nhd, rs.seg.Xseg);
  write_hap_filled_header(f.hap_filled);
  write_free(f.log, {"First 10 genotypes created"});
  write_free(f.log, {});
  rs.st.hapcount.fill(0);
  rs.nrec = 0;
  rs.loc.misscnt.fill(0);
  rs.loc.missimp.fill(0);
  rs.codefreq.fill(0);
  rs.recid = 0;
  Animals& an = rs.an;
  std::copy(an.animid.data() + 1, an.animid.data() + 1 + an.maxped, an.sortid.data());
  std::sort(an.sortid.data(), an.sortid.data() + an.nped);
  rs.nimp = rs.nmale = rs.npoor = rs.nmatch = 0;
  if (an.nped >= 1) rs.xoexp = genome_length_term(rs.map.genomelen);
}

AccuracyRecord accuracy_record(const RunState& rs, int32_t a, int32_t filled, float corr2) {
  return {rs.an.animid(a), rs.an.animchip(a), rs.an.ngprog(a), rs.an.nobs(a), filled, corr2};
}

// A distributed ungenotyped animal's haplotypes: its hap.found records and its count in every
// segment's library.
void list_ungenotyped_haplotypes(RunState& rs, int32_t a) {
  const bool write = rs.opt.listout == 1 || rs.opt.listout == -1;
  for (int32_t p = 1; p <= 2; ++p) {
    if (write) write_hap_found_record(rs, a, p);
    for (int32_t s = 1; s <= rs.seg.nseg; ++s) {
      const int32_t h = rs.st.pnthap(p, a, s);
      if (h >= 1) ++rs.st.hapcount(h, s);
    }
  }
}

// The genotype of a distributed animal as it stands after the rematch: counted, echoed, recoded
// by genout and written; then its haplotypes.
void write_genotype(RunState& rs, int32_t a, bool genotyped, OutputLines& lines) {
  Files& f = rs.files;
  const long nloci = rs.map.nloci;
  int8_t* g = rs.loc.outgeno.data();
  ++rs.nrec;
  if (!genotyped) ++rs.nimp;
  if (rs.nrec <= kEchoedAnimals)
    Fixed().I(10, rs.an.animid(a)).X(2).digits(g, std::min(nloci, kEchoedCodes)).write(f.log);
  count_codes(g, nloci, rs.codefreq);
  recode_for_output(rs.opt.genout, rs.loc.afreq.data(), g, nloci);
  count_missing(g, nloci, !genotyped, rs.loc.misscnt, rs.loc.missimp);
  if (rs.opt.genout >= 1)
    write_digit_record(f.genotypes_filled, lines.genotypes, rs.an.animid(a), rs.an.animchip(a),
                       rs.map.nloci, g, nloci, kGenotypeDigitsPerLine);
  if (rs.opt.hapout == 1) {
    int8_t* hapline = rs.st.hapline.data();
    build_haplotype_line(lines.side1.data(), lines.side2.data(), genotyped, lines.unknown, nloci,
                         hapline);
    write_haplotypes_record(f.haplotypes, lines.haplotypes, rs.an.animid(a), rs.map.nloci, hapline);
  }
}

void output_animal(RunState& rs, int32_t id, GenotypeRematch& rematch, OutputLines& lines) {
  Animals& an = rs.an;
  const int32_t a = find_animal(rs, id);
  const bool genotyped = an.genorec(a) >= 1;
  const long nloci = rs.map.nloci;
  gather_haplotypes(rs, a, lines.side1.data(), lines.side2.data());
  const int32_t filled = filled_count(known_alleles(lines.side1.data(), lines.side2.data(), nloci),
                                      genotyped, an.density(a), an.nobs(a));
  const float corr2 =
      accuracy_estimate(an.nobs(a), rs.map.nloci, rs.nhd, rs.xoexp, an.ngprog(a), filled);
  const Distribution d = distribution_decision(corr2, genotyped, an.sex(a), rs.opt.damout);
  if (d.male) ++rs.nmale;
  if (d.poor) {
    ++rs.npoor;
    write_accuracy_record(rs.files.do_not_distrib, accuracy_record(rs, a, filled, corr2));
  }
  if (d.distrib) {
    if (!genotyped) list_ungenotyped_haplotypes(rs, a);
    write_accuracy_record(rs.files.hap_filled, accuracy_record(rs, a, filled, corr2));
    write_hap_inherit_records(rs, a, lines.inherit);
    create_genotype(lines.side1.data(), lines.side2.data(), nloci,
                    an.sex(a) == 'M' ? lines.x_from : nloci, rs.loc.outgeno.data());
  }
  // Every animal takes its turn in the read-back, so the walk over the file stays in step.
  const bool matched = rematch_animal(rs, rematch, id);
  rs.recid = rematch.recid;
  if (!d.distrib) return;
  if (matched) overlay_observed(rs.loc.mapgeno.data(), rs.loc.outgeno.data(), rs.map.nloci);
  write_genotype(rs, a, genotyped, lines);
}

}  // namespace

void write_animal_outputs(RunState& rs) {
  open_outputs(rs);
  OutputLines lines;
  lines.side1.resize(static_cast<size_t>(rs.map.nloci));
  lines.side2.resize(static_cast<size_t>(rs.map.nloci));
  if (rs.opt.hapout == 1) lines.unknown = unknown_allele_digits(rs.loc.afreq, rs.map.nloci);
  lines.x_from = first_x_locus(rs);
  GenotypeRematch rematch;
  for (int32_t k = 1; k <= rs.an.nped; ++k) output_animal(rs, rs.an.sortid(k), rematch, lines);
  finish_rematch(rs, rematch);
  rs.nmatch = rematch.nmatch;
  OutFile& log = rs.files.log;
  write_free(log, {});
  write_free(log, {rs.nmatch, " genotype records rematched to output"});
  if (rs.nmatch != rs.nread)
    write_free(log, {rs.nread, " genotype records expected - MUST SORT BY ID"});
}

}  // namespace segfill
