#pragma once
// The run state: every table and shared scalar of a run, grouped by lifetime. One RunState is
// created by the driver and handed by reference to every phase; nothing else holds run data. The
// files of the run are not here: the driver owns them (io/files.hpp) and hands each reader and
// writer the file it needs.
//
// Tables use the data model's own indexing (data/table.hpp): 1-based unless an entry 0 stands for
// "none", first index fastest. Shapes are given as (first index, second index, ...).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/warnings.hpp"
#include "data/cross_over.hpp"
#include "data/packed_alleles.hpp"
#include "data/table.hpp"

namespace segfill {

// A two-character inheritance code of hap.inherit.
using Code2 = std::array<char, 2>;
inline constexpr Code2 code(const char (&s)[3]) { return {s[0], s[1]}; }

inline constexpr int kMissing = 5;  // the missing genotype code (misscode)
// An animal's allele where its side has no haplotype in the segment.
inline constexpr int8_t kNoHaplotype = 5;

// Animals born before this date count towards the base allele frequency (basedate), unless
// fewer than ten are.
inline constexpr int32_t kBaseDate = 19900101;

// What segfill.options said, read once at start-up and never written afterwards. The run's
// current values derived from them live in RunState (iters, steps), SnpMap (XChrom) and Segments
// (maxlen).
struct Options {
  int32_t iters = 0;    // iterations per step (the run raises it to at least 3)
  int32_t XChrom = 0;   // the X chromosome's number, 0 for none
  int32_t maxlen = 0;   // the first step's segment length
  int32_t minlen = 0;   // the segment length the last step aims at
  int32_t steps = 0;    // steps of shrinking segment length
  int32_t maxhap = 0;   // capacity of each segment's haplotype library
  int32_t hapout = 0;   // 1: write haplotypes.txt
  int32_t genout = 0;   // 1 or more: write genotypes.filled (2 and 5 recode it)
  int32_t damout = 0;   // which ungenotyped animals may be distributed
  int32_t listout = 0;  // 1: list every step in hap.list/hap.found, -1: the last step, 0: none
  float errate = 0;     // genotype error rate: the allowance for conflicting loci
};

// SNP map and chip map: whole run.
struct SnpMap {
  int32_t nloci = 0;                         // SNP records: loci 1..nloci
  int32_t minchrome = 99999, maxchrome = 0;  // smallest and largest chromosome number
  int32_t nchip = 0;                         // chips of every SNP record
  int32_t maxloci = 0;                       // largest number of a SNP within its chromosome
  int32_t XChrom = 0;                        // the X chromosome; maxchrome + 1 when there is none
  int64_t maxspan = 0;                       // physical length of the longest chromosome
  int64_t genomelen = 0;                     // summed physical length of the chromosomes
  Table1<int32_t> chrfirst, chrlast;         // (1..maxchrome) first and last locus of chromosome c
  Table1<int32_t> chrminpos, chrmaxpos;      // (1..maxchrome) smallest and largest location
  Table2<int32_t> chipmap;                   // (1..nloci, 0..nchip+1) locus of marker m of chip j
  Table1<int32_t> chipmark;                  // (1..nchip+1) marker numbers of the record being read
  Table1<int32_t> chiplen;                   // (1..nchip) SNPs carried by chip j
  Table1<int32_t> chrseg1, chrsegn;  // (1..maxchrome) first and last segment of c, this step
};

// Pedigree, ID hash table and the per-animal tables: whole run.
struct Animals {
  int32_t maxped = 0;          // records of pedigree.file: animals 1..maxped
  int32_t nped = 0;            // records read into the tables (maxped once the pedigree is read)
  int32_t ngen = 0;            // records of genotypes.txt
  std::vector<int32_t> genid;  // (0..ngen-1) animal ID of each record, as start-up counted them
  int32_t hashsize = 0;        // slots of the ID hash table
  int32_t hashcount = 0;       // IDs stored in it
  Table2<int32_t> parents;     // (1..2, 1..maxped) sire and dam: IDs, then animal numbers (0: none)
  Table1<int32_t> idhash;      // (1..hashsize) animal ID per slot, 0 = free
  Table1<int32_t> hashped;     // (0..hashsize) animal number per slot; entry 0 is 0
  Table1<int32_t> animid;      // (0..maxped) animal ID; entry 0 is 0
  Table1<char> sex;            // (1..maxped) first character of the sex code
  Table1<int32_t> birth;       // (1..maxped) YYYYMMDD
  Table1<int32_t> nprog;       // (0..maxped) records naming the animal as a parent
  Table1<int32_t> ngprog;      // (0..maxped) informative progeny
  Table1<int32_t> progstart;   // (0..maxped) first progeny slot of each parent
  Table1<int32_t> genorec;     // (0..hashsize) by animal: sequence number of its record, 0 = none
  Table1<int32_t> nobs;        // (1..maxped) observed loci in the current iteration
  Table1<int32_t> density;     // (1..maxped) density class: 1 high, 2 medium, 0 low
  Table1<int32_t> animchip;    // (1..maxped) chip of the animal's record
  Table1<int32_t> sortid;      // (1..maxped) IDs in ascending order, at the last step
  Table1<int64_t> pedline;     // (1..maxped) line of pedigree.file where the record begins
};

// Per-locus tables: whole run.
struct Loci {
  Table1<int8_t> outgeno;  // (1..nloci) genotype codes of the current record or animal
  Table1<int8_t> recgeno;  // (1..nloci) digits of one genotypes.txt record, chip order
  Table1<int8_t> mapgeno;  // (1..nloci) the rematched record at the last step
  Table1<int8_t> hapread;  // (1..nloci) digits of one hap.listpriors record
  Table1<float> afreq;     // (1..nloci) allele frequency of the step's first iteration
  // (1..nloci) sums of observed genotype codes (copies of the second allele) and their counts,
  // over the step's records; of the records of animals born from curdate on; and over the
  // alleles that old animals received from unknown or ungenotyped parents.
  Table1<int32_t> freqsum, freqn, sumcur, ncur, sumbase, nbase;
  Table1<int32_t> obscnt;            // (1..nloci) records observed at the locus in step 1
  Table1<int32_t> misscnt, missimp;  // (1..nloci) missing input and imputed genotypes, last step
  Table1<float> basefreq, curfreq;   // (1..nloci) base and current frequency, end of the run
};

// Segments of the current step.
struct Segments {
  int32_t maxlen = 0;                // this step's segment length: the most loci a segment holds
  int32_t nseg = 0;                  // segments 1..nseg
  int32_t Xseg = 0;                  // first segment of the X chromosome; nloci when there is none
  Table1<int32_t> segstart, seglen;  // (0..nloci) by segment; entry 0: start 0, length 1
  Table1<int32_t> segchrom;          // (1..nloci) by segment
};

// Per-step tables: sized after each segmentation, released (reset to an empty StepTables) when
// the next step is prepared.
struct StepTables {
  // (1..maxlen, 1..maxhap, 1..nseg) alleles: 0/2 known, 1 unknown. The table of record, read by
  // the listings, the previous-step copies and the later phases. Every writer goes through
  // set_hap_allele (or write_library_allele), which keeps haps_search in step; what fills it
  // another way (a warm start reading prior haplotypes) does so before clear_step_tables, which
  // rebuilds haps_search. Slots past a library's end are never written and take no memory.
  Table3<int8_t> haps;
  Table2<int32_t> hapcount;  // (1..maxhap, 1..nseg) times each haplotype was chosen
  Table1<int32_t> nhaps;     // (1..nseg) haplotypes in each segment's library
  Table2<int32_t> hapord;    // (0..maxhap, 1..nseg) search and listing order; position 0 unused
  Table3<int32_t> pnthap;    // (1..2, 1..maxped, 1..nseg) haplotype number per side, 0 = none
  Table3<Code2> hapinh;      // (1..2, 1..maxped, 1..nseg) inheritance codes
  Table2<int32_t> proghap;   // (1..2*maxped, 1..nseg) haplotype each child got, in parent blocks
  Table1<int32_t> hapbuf;    // (1..nseg) one hap.foundpriors record
  Table1<int8_t> hapline;    // (1..2*nloci) line buffer of haplotypes.txt

  // The library bit-packed in search order, what the matching and the inheritance codes read.
  // Row (1..maxhap) p of segment s (1..nseg) holds words_for_loci(maxlen) words, the packing of
  // haplotype hapord(p, s); happos (1..maxhap, 1..nseg) is the position of haplotype h in hapord.
  // From clear_step_tables on hapord is a permutation (the identity, then exchanges), so every
  // haplotype has its row. Kept in step by set_hap_allele, by matchhap's own writes and its
  // exchanges of hapord, and rebuilt by clear_step_tables. Rows past a library's end are never
  // written and take no memory.
  SearchRows haps_search;
  Table2<int32_t> happos;
};

// Copies of the step before, made at the end of every step but the last: what the next step fills
// missing genotypes from and phases its ungenotyped animals with.
struct PrevStep {
  int32_t maxlenold = 0;        // the previous step's segment length
  int64_t nsegold = 0;          // and its segment count
  Table1<int32_t> segstartold;  // (0..nloci) by segment
  Table1<int32_t> seglenold;    // (0..nloci) by segment
  Table3<int8_t> hapsold;       // (1..maxlenold, 1..maxhap, 1..nsegold)
  Table3<int32_t> pnthapold;    // (1..2, 1..maxped, 1..nsegold)
};

// Working tables of the parallel loops over segments, one entry per thread of the team: what a
// loop writes beyond its segments' own entries. Sized once per step (size_thread_scratch).
struct PhasingScratch {
  struct alignas(64) Thread {
    // (words_for_loci(maxlen)) matchhap's working genotype and the animal's genotype codes 0
    // and 2, bit-packed, and its missing codes, loci past the segment's end included.
    std::vector<AlleleWord> work, geno;
    std::vector<uint64_t> missing;
    std::vector<int32_t> hapvotes;  // (0..maxhap) votes per haplotype number, 0 between uses
    int32_t overflow_seg = 0;  // lowest segment whose library overflowed in this loop, 0 = none
    int64_t overflow_record =
        0;  // the record of the pass it overflowed at (0 in a per-animal loop)

    // Inheritance pass: the crossovers this thread found, in segment order within an animal
    // (its block of segments is contiguous and ascending), animal after animal; for the pass
    // over every animal, animal a's from crossover_start[a] (0..maxped+1) to crossover_start[a+1].
    std::vector<CrossOver> crossovers;
    std::vector<uint32_t> crossover_start;
  };
  int32_t sized_for_maxlen = 0;  // the segment length the lists are sized for
  std::vector<Thread> threads;
};

struct RunState {
  Options opt;
  Warnings warnings;  // suspicious but usable input, reported on standard error at start-up

  // Flags and constants of start-up.
  bool haveprior = false;  // hap.listpriors exists: start every step from an earlier run's lists
  bool havefound = false;  // hap.foundpriors exists
  bool havexseg = false;   // hap.Xseg exists
  int32_t nthreads = 0;    // threads of the team, as the log reports it (team_size: at least 1)
  int32_t nprocs = 0;      // the thread runtime's default team size
  int32_t basedate = kBaseDate;    // born before it: old animals of the base frequency
  int32_t today = 0;               // the latest birth date of the pedigree
  int32_t nold = 0;                // animals born before kBaseDate
  int32_t curdate = 0;             // born from it on: animals of the current frequency
  std::array<Code2, 8> inhcode{};  // codes 1..7; entry 0 unused

  // Loop state of the driver.
  int32_t iters = 0;  // iterations of every step (the option, raised to at least 3)
  int32_t steps = 0;  // steps of the run (the option; 1 when maxlen equals minlen)
  int32_t step = 0;   // current step, 1 upward
  int32_t iter = 0;   // current iteration of the step
  int32_t iter1 = 0;  // first iteration of every step: iters with prior files, else 1
  int32_t early = 1;  // 1 while the iteration only builds libraries (before iters / 2)
  float ratio = 0;    // segment length of a step over that of the next, single precision
  std::string phase = "start-up";  // what the run is doing, for an out-of-memory stop to name

  SnpMap map;
  Animals an;
  Loci loc;
  Segments seg;
  StepTables st;
  PrevStep prev;
  PhasingScratch phasing;

  // Counts of the genotype record pass.
  int32_t nread = 0;    // records matched to a pedigree animal in this iteration
  int32_t nhdused = 0;  // high-density records (class 1) of the step's first iteration
  int32_t nused2 = 0;   // records used in iteration 2 (classes 1 and 2)
  std::array<int64_t, 10> codefreq{};  // (0..9) input genotype codes counted per step

  // Counts of the warm start, the pedigree passes and the listings.
  double nprior_real = 0;  // step-1 records of hap.foundpriors (two per animal), for the prior
                           // haplotype counts
  int32_t nhd = 0;         // high-density animals of the reference (hap.Xseg)
  int32_t nref = 0;        // animals with more than 40 % of their loci observed
  int32_t mostn = 0;       // the step just ended: the largest nhaps (its segments' listed counts)
  int32_t mostseg = 0;     // and the first segment that has it
  int32_t highest_listed = 0;  // the highest haplotype number the step's listings list
  int32_t recid = 0;           // ID of the genotypes.txt record read last at the last step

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
  return rs.map.XChrom <= rs.map.maxchrome && s >= rs.seg.Xseg;
}

// Threads of every team of the run: the run's thread count, set at start-up, at least one. The
// per-thread tables (rs.phasing.threads) have this many entries.
inline int team_size(const RunState& rs) { return rs.nthreads > 1 ? rs.nthreads : 1; }

// Sizing and clearing of the tables at their fixed points in the run.
void size_animal_and_locus_tables(RunState& rs);  // start-up, once the counts are known
void size_step_tables(RunState& rs);              // after each step's segmentation
void size_thread_scratch(RunState& rs);           // with the step tables, for the team size
void clear_step_tables(RunState& rs);             // per-step clearing, after the prior records
// The clearing in two parts: what belongs to segment s alone (its search order and rows, its
// inheritance codes and progeny slots), which the thread owning s may do, and the rest.
void clear_step_segment(RunState& rs, long s);
void clear_step_counts(RunState& rs);

// The packed alleles of haplotype h of segment s: its row of haps_search.
inline const SearchWord* packed_haplotype(const StepTables& st, long h, long s) {
  return st.haps_search.row(st.happos(h, s), s);
}

// Allele a of haplotype h of segment s at the segment's i-th locus, in haps and, at h's
// position, in haps_search.
inline void set_hap_allele(StepTables& st, long i, long h, long s, int8_t a) {
  st.haps(i, h, s) = a;
  const int32_t p = st.happos(h, s);
  if (p >= 1) write_search_allele(st.haps_search.row(p, s), i - 1, a);
}

}  // namespace segfill
