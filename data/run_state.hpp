#pragma once
// The run state: every table and shared scalar of a run, grouped by lifetime. One RunState is
// created by the driver and handed by reference to every phase; nothing else holds run data.
//
// Tables use the data model's own indexing (data/table.hpp): 1-based unless an entry 0 stands for
// "none", first index fastest. Shapes are given as (first index, second index, ...).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/packed_alleles.hpp"
#include "data/table.hpp"
#include "io/text.hpp"

namespace segfill {

// A two-character inheritance code of hap.inherit.
using Code2 = std::array<char, 2>;
inline constexpr Code2 code(const char (&s)[3]) { return {s[0], s[1]}; }

inline constexpr int kMissing = 5;  // the missing genotype code (misscode)

// The option file, read once. iters, steps, XChrom and maxlen are changed by the run.
struct Options {
  int32_t iters = 0;
  int32_t XChrom = 0;
  int32_t maxlen = 0;  // from the first step on: the current step's segment length
  int32_t minlen = 0;
  int32_t steps = 0;
  int32_t maxhap = 0;
  int32_t hapout = 0;
  int32_t genout = 0;
  int32_t damout = 0;
  int32_t listout = 0;
  float errate = 0;
};

// Every file of the run, under its fixed name in the current directory.
struct Files {
  OutFile log;  // standard output: the run log
  LineReader options, pedigree, genotypes, chromosome;
  LineReader listpriors, foundpriors;  // open only when they exist
  LineReader xseg_in;                  // hap.Xseg read back (warm start only)
  OutFile xseg, do_not_distrib, hap_filled, hap_list, hap_found, cross_overs, hap_inherit,
      allele_frequency, haplotypes, genotypes_filled;
};

// SNP map and chip map: whole run.
struct SnpMap {
  int32_t nloci = 0, minchrome = 99999, maxchrome = 0, nchip = 0, maxloci = 0;
  int64_t maxspan = 0, genomelen = 0;
  Table1<int32_t> chrfirst, chrlast;      // (1..maxchrome) first and last locus of chromosome c
  Table1<int32_t> chrminpos, chrmaxpos;   // (1..maxchrome) smallest and largest location
  Table2<int32_t> chipmap;                // (1..nloci, 0..nchip+1) locus of marker m of chip j
  Table1<int32_t> chipmark;               // (1..nchip+1) marker numbers of the record being read
  Table1<int32_t> chiplen;                // (1..nchip) SNPs carried by chip j
  Table1<int32_t> chrseg1, chrsegn;       // (1..maxchrome) first and last segment of c, this step
};

// Pedigree, ID hash table and the per-animal tables: whole run.
struct Animals {
  int32_t maxped = 0, nped = 0, ngen = 0;
  int32_t hashsize = 0, hashcount = 0, hashslot = 0;
  Table2<int32_t> parents;    // (1..2, 1..maxped) sire and dam: IDs, then animal numbers
  Table1<int32_t> idhash;     // (1..hashsize) animal ID per slot, 0 = free
  Table1<int32_t> hashped;    // (0..hashsize) animal number per slot; entry 0 is 0
  Table1<int32_t> animid;     // (0..maxped) animal ID; entry 0 is 0
  Table1<char> sex;           // (1..maxped) first character of the sex code
  Table1<int32_t> birth;      // (1..maxped) YYYYMMDD
  Table1<int32_t> nprog;      // (0..maxped) records naming the animal as a parent
  Table1<int32_t> ngprog;     // (0..maxped) informative progeny
  Table1<int32_t> progstart;  // (0..maxped) first progeny slot of each parent
  Table1<int32_t> genorec;    // (0..hashsize) by animal: sequence number of its record, 0 = none
  Table1<int32_t> nobs;       // (1..maxped) observed loci in the current iteration
  Table1<int32_t> density;    // (1..maxped) density class: 1 high, 2 medium, 0 low
  Table1<int32_t> animchip;   // (1..maxped) chip of the animal's record
  Table1<int32_t> sortid;     // (1..maxped) IDs in ascending order, at the last step
};

// Per-locus tables: whole run.
struct Loci {
  Table1<int8_t> outgeno;   // (1..nloci) genotype codes of the current record or animal
  Table1<int8_t> recgeno;   // (1..nloci) digits of one genotypes.txt record, chip order
  Table1<int8_t> mapgeno;   // (1..nloci) the rematched record at the last step
  Table1<int8_t> hapread;   // (1..nloci) digits of one hap.listpriors record
  Table1<float> afreq;      // (1..nloci) allele frequency of the step's first iteration
  Table1<int32_t> freqn, freqsum, ncur, sumcur, nbase, sumbase, obscnt, misscnt, missimp;
  Table1<float> basefreq, curfreq;  // (1..nloci) end of the run
};

// Segments of the current step, and the previous step's starts and lengths.
struct Segments {
  int32_t nseg = 0, Xseg = 0;
  Table1<int32_t> segstart, seglen;        // (0..nloci) by segment; entry 0: start 0, length 1
  Table1<int32_t> segchrom;                // (1..nloci) by segment
  Table1<int32_t> segstartold, seglenold;  // (0..nloci) the previous step's
};

// Per-step tables: sized after each segmentation, released when the next step is prepared.
struct StepTables {
  // (1..maxlen, 1..maxhap, 1..nseg) alleles: 0/2 known, 1 unknown. The table of record, read by
  // the listings, the previous-step copies and the later phases. Every writer goes through
  // set_hap_allele (or write_allele), which keeps haps_packed in step; whatever fills it another
  // way (a warm start reading prior haplotypes) calls rebuild_packed_library before the step's
  // first matching.
  Table3<int8_t> haps;
  // (1..words_for_loci(maxlen), 1..maxhap, 1..nseg) haps bit-packed, 64 loci per word: what the
  // matching trial reads.
  Table3<AlleleWord> haps_packed;
  Table2<int32_t> hapcount;  // (1..maxhap, 1..nseg) times each haplotype was chosen
  Table1<int32_t> nhaps;     // (1..nseg) haplotypes in each segment's library
  Table2<int32_t> hapord;    // (0..maxhap, 1..nseg) search and listing order; position 0 unused
  Table3<int32_t> pnthap;    // (1..2, 1..maxped, 1..nseg) haplotype number per side, 0 = none
  Table3<Code2> hapinh;      // (1..2, 1..maxped, 1..nseg) inheritance codes
  Table2<int32_t> proghap;   // (1..2*maxped, 1..nseg) progeny slots
  Table1<int32_t> hapvotes;  // (0..maxhap)
  Table1<int32_t> hapbuf;    // (1..nseg) one hap.foundpriors record
  Table1<int8_t> hapline;    // (1..2*nloci) line buffer of haplotypes.txt
};

// Copies of the step before, made at the end of every step but the last.
struct PrevStep {
  int32_t maxlenold = 0;
  int64_t nsegold = 0;
  Table3<int8_t> hapsold;     // (1..maxlenold, 1..maxhap, 1..nsegold)
  Table3<int32_t> pnthapold;  // (1..2, 1..maxped, 1..nsegold)
};

// Working space of the phasing loops, one entry per thread of the team; the loops size it
// themselves whenever the step's maxlen or the team size differs from what it was sized for.
struct PhasingScratch {
  struct alignas(64) Thread {
    // (words_for_loci(maxlen)) matchhap's working genotype and the animal's genotype codes 0
    // and 2, bit-packed, and its missing codes, loci past the segment's end included.
    std::vector<AlleleWord> work, geno;
    std::vector<uint64_t> missing;
    int32_t overflow_seg = 0;  // lowest segment whose library overflowed in this loop, 0 = none
  };
  int32_t maxlen = 0;
  std::vector<Thread> threads;
};

struct RunState {
  Options opt;
  Files files;

  // Flags and constants of start-up.
  bool haveprior = false, havefound = false, havexseg = false;
  int32_t nthreads = 0, nprocs = 0;
  int32_t basedate = 19900101, today = 0, nold = 0, curdate = 0;
  std::array<std::array<int32_t, 6>, 6> gentable{};  // [first][second] allele index 0..5
  std::array<Code2, 8> inhcode{};                     // codes 1..7; entry 0 unused

  // Loop state.
  int32_t step = 0, iter = 0, iter1 = 0, early = 1;
  float ratio = 0;

  SnpMap map;
  Animals an;
  Loci loc;
  Segments seg;
  StepTables st;
  PrevStep prev;
  PhasingScratch phasing;

  // Counts of the genotype record pass and the pedigree passes.
  int32_t nread = 0, nhdused = 0, nused2 = 0, nmiss = 0;
  std::array<int64_t, 10> codefreq{};   // (0..9)
  std::array<int32_t, 17> nocand{};     // (1..16), all zero; entry 0 unused
  int32_t nprior = 0, nhd = 0, nref = 0, ianim = 0;
  double nprior_real = 0;
  int32_t mostn = 0, mostseg = 0, recid = 0;

  // The last step's per-animal outputs: set to 0 when they begin, printed by the end-of-run
  // summaries.
  int32_t nrec = 0;    // distributed animals, the records of genotypes.filled
  int32_t nimp = 0;    // distributed animals that are ungenotyped
  int32_t nmale = 0;   // ungenotyped males whose estimate passes, distributed or not
  int32_t npoor = 0;   // genotyped animals whose estimate does not pass (do_not_distrib)
  int32_t nmatch = 0;  // genotypes.txt records matched again to the animal of their ID
  double xoexp = 0;    // genome-length term of the accuracy estimate
};

// Whether segment s lies on the X chromosome, where a male carries one haplotype. A map without
// an X chromosome has none, although Xseg is then nloci (the value that is printed and written).
inline bool is_x_segment(const RunState& rs, int32_t s) {
  return rs.opt.XChrom <= rs.map.maxchrome && s >= rs.seg.Xseg;
}

// Sizing and clearing of the tables at their fixed points in the run.
void size_animal_and_locus_tables(RunState& rs);  // start-up, once the counts are known
void size_step_tables(RunState& rs);              // after each step's segmentation
void clear_step_tables(RunState& rs);             // per-step clearing, after the prior records
void release_step_tables(RunState& rs);           // when the next step is prepared

// Allele a of haplotype h of segment s at the segment's i-th locus, in haps and haps_packed.
inline void set_hap_allele(StepTables& st, long i, long h, long s, int8_t a) {
  write_allele(st.haps.column(h, s), st.haps_packed.column(h, s), i - 1, a);
}

// haps_packed from haps, for whatever filled haps without set_hap_allele.
void rebuild_packed_library(RunState& rs);

}  // namespace segfill
