/*
 * Sizes and resets the run's tables: those per animal and locus once the counts are known, those
 * of a step after its segmentation. size_step_tables tests the memory need before it allocates,
 * then sizes the thread scratch. Clearing comes after sizing, and after prior haplotypes are in
 * haps, because the packed search rows are rebuilt from that table.
 */
#include "data/run_state.hpp"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace segfill {

void size_animal_and_locus_tables(RunState& rs) {
  Animals& an = rs.an;
  const long maxped = an.maxped;
  const long nloci = rs.map.nloci;
  an.parents.size({1, 2}, {1, maxped});
  // hashsize must already be set from maxped, since three tables here take their length from it.
  an.idhash.size({1, an.hashsize});
  an.hashped.size({0, an.hashsize});
  an.animid.size({0, maxped});
  an.sex.size({1, maxped}, ' ');
  an.birth.size({1, maxped});
  an.nprog.size({0, maxped});
  an.ngprog.size({0, maxped});
  an.progstart.size({0, maxped});
  // Indexed by animal number, which fits because hashsize is at least twice maxped.
  an.genorec.size({0, an.hashsize});
  an.nobs.size({1, maxped});
  an.density.size({1, maxped});
  an.animchip.size({1, maxped});
  an.sortid.size({1, maxped});
  an.pedline.size({1, maxped});

  Loci& loc = rs.loc;
  loc.outgeno.size({1, nloci});
  loc.recgeno.size({1, nloci});
  loc.mapgeno.size({1, nloci});
  loc.hapread.size({1, nloci});
  loc.afreq.size({1, nloci});
  for (Table1<int32_t>* t : {&loc.freqn, &loc.freqsum, &loc.ncur, &loc.sumcur, &loc.nbase,
                             &loc.sumbase, &loc.obscnt, &loc.misscnt, &loc.missimp})
    t->size({1, nloci});
  loc.basefreq.size({1, nloci});
  loc.curfreq.size({1, nloci});

  Segments& sg = rs.seg;
  // No step has more segments than loci, so nloci entries serve every step. Entry 0 is the
  // predecessor from which segment 1 gets its start.
  sg.segstart.size({0, nloci});
  sg.seglen.size({0, nloci});
  sg.segchrom.size({1, nloci});
  rs.prev.segstartold.size({0, nloci});
  rs.prev.seglenold.size({0, nloci});
}

namespace {

// Bytes of the step's tables. Beyond the machine's memory they could only be paged in and out
// until the run failed, so such a step is refused at once, like a table whose size wraps.
void check_step_tables_fit(long maxlen, long maxhap, long nseg, long maxped) {
  // Per haplotype: one byte per locus in haps, the packed words, and 12 bytes for its int32
  // entries in hapcount, hapord and happos.
  const long per_hap = table_entries(maxlen + 16 * words_for_loci(maxlen) + 12, 1);
  const long library = table_entries(table_entries(per_hap, maxhap), nseg);
  // The 20 bytes per animal and segment are 8 in pnthap, 4 in hapinh and 8 in proghap; 1000
  // animals in 50 segments need 1,000,000.
  const long animals = table_entries(table_entries(20, maxped), nseg);
  long total = 0;
  if (__builtin_add_overflow(library, animals, &total))
    throw std::length_error("table size overflows");
  // sysconf gives -1 for a value it cannot determine, and the memory test is then skipped.
  // Comparing in pages avoids a product of pages and page size that could overflow.
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0 && total / page > pages)
    throw std::length_error("the step's tables exceed the machine's memory");
}

}  // namespace

void size_step_tables(RunState& rs) {
  StepTables& st = rs.st;
  const long nseg = rs.seg.nseg;
  const long maxlen = rs.seg.maxlen;
  const long maxhap = rs.opt.maxhap;
  const long maxped = rs.an.maxped;
  check_step_tables_fit(maxlen, maxhap, nseg, maxped);
  st.haps.size({1, maxlen}, {1, maxhap}, {1, nseg});
  st.hapcount.size({1, maxhap}, {1, nseg});
  st.nhaps.size({1, nseg});
  st.pnthap.size({1, 2}, {1, maxped}, {1, nseg});
  st.hapline.size({1, 2L * rs.map.nloci});
  st.hapinh.size({1, 2}, {1, maxped}, {1, nseg}, code(". "));
  st.hapord.size({0, maxhap}, {1, nseg});
  st.hapbuf.size({1, nseg});
  // Each animal takes at most one slot under its sire and one under its dam, hence two per animal.
  st.proghap.size({1, 2 * maxped}, {1, nseg});
  st.haps_search.size(words_for_loci(maxlen), maxhap, nseg);
  st.happos.size({1, maxhap}, {1, nseg});
  size_thread_scratch(rs);
}

void size_thread_scratch(RunState& rs) {
  PhasingScratch& ps = rs.phasing;
  const size_t nthreads = static_cast<size_t>(team_size(rs));
  const size_t words = static_cast<size_t>(words_for_loci(std::max(rs.seg.maxlen, 1)));
  // Fresh entries also drop the crossovers and overflow marks left from the step before.
  ps.threads.assign(nthreads, {});
  for (PhasingScratch::Thread& t : ps.threads) {
    t.work.assign(words, {});
    t.geno.assign(words, {});
    t.missing.assign(words, 0);
    t.hapvotes.assign(static_cast<size_t>(std::max(rs.opt.maxhap, 0)) + 1, 0);
    // This reserves capacity only; the list starts empty and can still grow past it.
    t.crossovers.reserve(4 * static_cast<size_t>(std::max(rs.seg.nseg, 0)));
  }
  ps.sized_for_maxlen = rs.seg.maxlen;
}

namespace {

// haps_search and happos of segment s from haps and hapord. Only rows that change are written,
// so a library that is still empty takes no memory for them.
void rebuild_search_order(StepTables& st, long s) {
  const long maxhap = st.happos.range1().size();
  const long maxlen = st.haps.range1().size();
  const long nwords = st.haps_search.row_words();
  // A haplotype that hapord does not name keeps position 0, which set_hap_allele takes as having
  // no packed row.
  for (long h = 1; h <= maxhap; ++h) st.happos(h, s) = 0;
  for (long p = 1; p <= maxhap; ++p) {
    const int32_t h = st.hapord(p, s);
    const bool held = h >= 1 && h <= maxhap;
    if (held) st.happos(h, s) = static_cast<int32_t>(p);
    SearchWord* row = st.haps_search.row(p, s);
    const int8_t* a = held ? st.haps.column(h, s) : nullptr;
    for (long w = 0; w < nwords; ++w) {
      // Stays zero for a position without a valid haplotype, so old bits in that row are cleared.
      SearchWord want{};
      if (held) {
        const long first = w * kLociPerWord;
        // The last word may cover fewer loci than the others; len keeps the read inside the
        // haplotype's column.
        const long len = std::min<long>(maxlen - first, kLociPerWord);
        want = {equal_bits(a + first, len, kUnknownAllele), equal_bits(a + first, len, 2)};
      }
      if (want.unknown != row[w].unknown || want.second != row[w].second) row[w] = want;
    }
  }
}

}  // namespace

void clear_step_segment(RunState& rs, long s) {
  StepTables& st = rs.st;
  st.hapord(0, s) = 0;
  // The identity order must be in place before the rebuild, which reads hapord to choose each
  // row's haplotype. haps, nhaps, hapcount and pnthap keep their contents.
  for (long i = 1; i <= rs.opt.maxhap; ++i) st.hapord(i, s) = static_cast<int32_t>(i);
  rebuild_search_order(st, s);
  const Range animals = st.hapinh.range2();
  for (long a = animals.lo; a <= animals.hi; ++a)
    for (long p = st.hapinh.range1().lo; p <= st.hapinh.range1().hi; ++p)
      st.hapinh(p, a, s) = code(". ");
  for (long j = st.proghap.range1().lo; j <= st.proghap.range1().hi; ++j) st.proghap(j, s) = 0;
}

void clear_step_counts(RunState& rs) {
  // These tables are shared by all segments, so a caller that splits the segments among threads
  // still runs this part once. obscnt, misscnt and missimp are left alone, as they belong to the
  // first or last step.
  rs.early = 1;
  rs.an.animchip.fill(0);
  for (PhasingScratch::Thread& t : rs.phasing.threads)
    std::fill(t.hapvotes.begin(), t.hapvotes.end(), 0);
  Loci& loc = rs.loc;
  loc.freqn.fill(0);
  loc.nbase.fill(0);
  loc.ncur.fill(0);
  rs.codefreq.fill(0);
  loc.freqsum.fill(0);
  loc.sumbase.fill(0);
  loc.sumcur.fill(0);
}

void clear_step_tables(RunState& rs) {
  for (long s = 1; s <= rs.seg.nseg; ++s) clear_step_segment(rs, s);
  clear_step_counts(rs);
}

}  // namespace segfill
