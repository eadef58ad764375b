/*
 * Loads the pedigree in passes over one file: count the records, size the hash table from that
 * count, then store each animal under its record number while its ID enters the hash table.
 * Parents stay IDs until the last pass turns them into animal numbers, since a parent's record may
 * follow its child's. The hash size must be set before the tables are sized, and the tables sized
 * before the records are read.
 */
#include "data/pedigree.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/run_error.hpp"

namespace segfill {

namespace {

constexpr int32_t kHashMultiplier = 433;
constexpr int32_t kProbeStep = 17;
constexpr int32_t kCurrentYears = 50000;  // five years in YYYYMMDD arithmetic
constexpr int32_t kPedigreeLinesShown = 10;

struct PedigreeRecord {
  std::string sex;
  int32_t id = 0, sire = 0, dam = 0, birth = 0;
};

bool read_pedigree_record(FreeReader& in, PedigreeRecord& r) {
  return in.read({as_text(r.sex, 1), as_int(r.id), as_int(r.sire), as_int(r.dam), as_int(r.birth)});
}

}  // namespace

// For example, 17 records give 34 slots, a multiple of 17, so 35 are used and n probes then reach
// n different slots.
int32_t hash_table_size(int32_t maxped) {
  const int32_t n = 2 * maxped;
  return (maxped > 0 && n % kProbeStep == 0) ? n + 1 : n;
}

int32_t NHASH(int32_t hashid, int32_t hashmode, Table1<int32_t>& idhash, int32_t hashsize,
              int32_t& hashcount) {
  if (hashmode == -1) {
    hashcount = 0;
    idhash.fill(0);
    return -1;
  }
  if (hashid == 0 || hashsize < 1) return 0;
  const int32_t n = hashsize;
  // The product wraps as 32-bit two's complement; the remainder keeps the sign of the product.
  const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(hashid) * uint32_t{kHashMultiplier});
  // The remainder is made positive and shifted to slots 1..n. With n = 20, ID 7 gives 3031 % 20 =
  // 11, so slot 12; if that is taken, the next probe is (12 + 16) % 20 + 1 = 9.
  int32_t j = std::abs(p % n) + 1;
  for (int32_t probe = 0; probe < n; ++probe) {
    const int32_t held = idhash(j);
    if (held == 0) {
      // No ID is removed on its own, so a free slot proves that the ID is not stored further
      // along.
      if (hashmode != 1) return 0;
      idhash(j) = hashid;
      ++hashcount;
      if (static_cast<float>(hashcount) > static_cast<float>(n) * 0.9f)
        stop_numeric(kStatusHashLoad, {"hash table size", n, "  is too small, increase it"});
      return j;
    }
    if (held == hashid) return j;
    j = (j + kProbeStep - 1) % n + 1;
  }
  stop_numeric(kStatusHashSearch, {"Function NHASH dropped out of the loop"});
}

int32_t find_animal(RunState& rs, int32_t id) {
  Animals& an = rs.an;
  // A failed find gives slot 0, and hashped(0) is 0, so an unknown ID needs no test here.
  return an.hashped(NHASH(id, 0, an.idhash, an.hashsize, an.hashcount));
}

void count_pedigree(RunState& rs) {
  Files& f = rs.files;
  Animals& an = rs.an;
  write_free(f.log, {kMissing, " missing genotype code"});
  f.pedigree.rewind();
  FreeReader ped(f.pedigree);
  PedigreeRecord r;
  an.maxped = 0;
  while (read_pedigree_record(ped, r)) ++an.maxped;
  f.pedigree.rewind();
  write_free(f.log, {});
  write_free(f.log, {an.maxped, " animals in pedigree.file (maxped)"});
}

void size_id_hash_table(RunState& rs) { rs.an.hashsize = hash_table_size(rs.an.maxped); }

void read_pedigree(RunState& rs) {
  Files& f = rs.files;
  Animals& an = rs.an;
  NHASH(0, -1, an.idhash, an.hashsize, an.hashcount);
  an.nped = 0;
  FreeReader ped(f.pedigree);
  PedigreeRecord r;
  while (read_pedigree_record(ped, r)) {
    // The per-animal tables end at maxped, so a record beyond the count must stop the run before
    // it is stored.
    if (an.nped == an.maxped)
      refuse({"pedigree.file", f.pedigree.line_no()},
             "more records than the " + std::to_string(an.maxped) + " counted at start-up");
    const int32_t a = ++an.nped;
    an.sex(a) = r.sex.empty() ? ' ' : r.sex.front();
    an.parents(1, a) = r.sire >= 1 ? r.sire : 0;
    an.parents(2, a) = r.dam >= 1 ? r.dam : 0;
    if (r.birth >= rs.today) rs.today = r.birth;
    if (r.birth < kBaseDate) ++rs.nold;
    an.animid(a) = r.id;
    an.birth(a) = r.birth;
    const int32_t slot = NHASH(r.id, 1, an.idhash, an.hashsize, an.hashcount);
    // An ID stored before, or ID 0 (never stored), leaves the count behind.
    if (an.hashcount != an.nped) stop_data_error({{"Duplicate IDs in pedigree.file !"}});
    // Reached only with a newly stored ID, so slot is at least 1 and entry 0 of hashped stays 0.
    an.hashped(slot) = a;
  }
}

void derive_frequency_dates(RunState& rs) {
  OutFile& log = rs.files.log;
  write_free(log, {});
  // Dates are plain integers: a latest birth of 20240315 gives 20190315.
  rs.curdate = rs.today - kCurrentYears;
  if (rs.nold < 10) rs.basedate = rs.today;
  write_free(log, {"latest birthday in pedigree.file (today)     = ", rs.today});
  write_free(log, {"current frequency includes animals born after  ", rs.curdate});
  write_free(log, {"   base frequency includes animals born before ", rs.basedate});
}

void convert_parents(RunState& rs) {
  OutFile& log = rs.files.log;
  Animals& an = rs.an;
  write_free(log, {});
  write_free(log, {"     animal       sire         dam"});
  an.nprog.fill(0);
  // Must run once per loaded pedigree: a second pass would look up animal numbers as if they were
  // IDs.
  for (int32_t a = 1; a <= an.nped; ++a)
    for (int side = 1; side <= 2; ++side)
      an.parents(side, a) = find_animal(rs, an.parents(side, a));
  for (int32_t a = 1; a <= an.nped; ++a) {
    for (int side = 1; side <= 2; ++side)
      if (an.parents(side, a) >= 1) ++an.nprog(an.parents(side, a));
    if (a <= kPedigreeLinesShown)
      write_free(log, {an.animid(a), an.animid(an.parents(1, a)), an.animid(an.parents(2, a))});
  }
  an.density.fill(0);
  rs.nhd = 0;
}

}  // namespace segfill
