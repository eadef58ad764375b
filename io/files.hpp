#pragma once
// Every file of the run, under its fixed name in the current directory. The driver (app/) owns
// them and hands each reader and writer of io/ the file it reads or writes; the phases of phasing/
// cannot name them, so the build shows that they write no file.
#include "core/text.hpp"

namespace segfill {

struct Files {
  OutFile log;  // standard output: the run log
  LineReader options, pedigree, genotypes, chromosome;
  LineReader listpriors, foundpriors;  // open only when they exist
  LineReader xseg_in;                  // hap.Xseg read back (warm start only)
  OutFile xseg, do_not_distrib, hap_filled, hap_list, hap_found, cross_overs, hap_inherit,
      allele_frequency, haplotypes, genotypes_filled;
};

}  // namespace segfill
