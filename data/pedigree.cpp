/*
 * Stores animal IDs in an open-addressing hash table, turns parent IDs into animal numbers and
 * checks the resulting pedigree. The slot count must be set from maxped first, and the IDs stored
 * with their animal numbers before convert_parents looks parents up. check_pedigree indexes tables
 * by parent number, so it has to follow that conversion. A loop of ancestors is refused, while
 * unknown or doubtful parents only add warnings.
 */
#include "data/pedigree.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_error.hpp"

namespace segfill {

namespace {

constexpr int32_t kHashMultiplier = 433;
constexpr int32_t kProbeStep = 17;
constexpr int32_t kCurrentYears = 50000;  // five years in YYYYMMDD arithmetic
constexpr const char* kFile = "pedigree.file";

// An animal that is its own ancestor: the first loop met by a walk up the parents of every
// animal in file order, named animal by animal.
void refuse_pedigree_loops(const RunState& rs) {
  const Animals& an = rs.an;
  struct Frame {
    int32_t a;
    int side;  // the next parent to look at; after the look, side - 1 is the one taken
  };
  // Mark 2 means the animal and all its ancestors are free of loops, so a shared ancestor is
  // expanded once.
  std::vector<uint8_t> state(static_cast<size_t>(an.nped) + 1, 0);  // 1 on the walk, 2 done
  std::vector<Frame> walk;
  for (int32_t root = 1; root <= an.nped; ++root) {
    if (state[static_cast<size_t>(root)] != 0) continue;
    state[static_cast<size_t>(root)] = 1;
    walk.push_back({root, 1});
    while (!walk.empty()) {
      // push_back below can move the frames, so side is advanced through f before the push.
      Frame& f = walk.back();
      if (f.side > 2) {
        state[static_cast<size_t>(f.a)] = 2;
        walk.pop_back();
        continue;
      }
      const int32_t p = an.parents(f.side++, f.a);
      if (p < 1) continue;
      if (state[static_cast<size_t>(p)] == 0) {
        state[static_cast<size_t>(p)] = 1;
        walk.push_back({p, 1});
        continue;
      }
      if (state[static_cast<size_t>(p)] == 2) continue;
      // Mark 1 means p is still on the walk, so this search needs no bounds test. For a walk 7, 3,
      // 9 where 9 has sire 3, it stops at 3 and the chain names 3, 9, 3.
      size_t from = walk.size() - 1;
      while (walk[from].a != p) --from;
      std::string chain = std::to_string(an.animid(p));
      for (size_t j = from; j < walk.size(); ++j) {
        const int32_t next = j + 1 < walk.size() ? walk[j + 1].a : p;
        chain += std::string(walk[j].side - 1 == 1 ? " > sire " : " > dam ") +
                 std::to_string(an.animid(next));
      }
      refuse({kFile, an.pedline(p), "animal " + std::to_string(an.animid(p))},
             "the animal is its own ancestor: " + chain +
                 " (each animal followed by one of its parents)");
    }
  }
}

}  // namespace

bool is_calendar_date(int32_t d) {
  if (d < 10101) return false;
  const int32_t year = d / 10000, month = d / 100 % 100, day = d % 100;
  if (year > 9999 || month < 1 || month > 12 || day < 1) return false;
  constexpr int32_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 20000229 passes; 19000229 fails because 1900 is divisible by 100 but not by 400.
  return day <= kDays[month - 1] && (month != 2 || day <= 28 || leap);
}

int32_t hash_table_size(int32_t maxped) {
  // 17 records would give 34 slots, a multiple of the probe step, so 35 are used.
  const int32_t n = 2 * maxped;
  return (maxped > 0 && n % kProbeStep == 0) ? n + 1 : n;
}

int32_t NHASH(int32_t hashid, HashMode mode, Table1<int32_t>& idhash, int32_t hashsize,
              int32_t& hashcount) {
  if (mode == HashMode::clear) {
    hashcount = 0;
    idhash.fill(0);
    return -1;
  }
  if (hashid == 0 || hashsize < 1) return 0;
  const int32_t n = hashsize;
  // The product wraps as 32-bit two's complement; the remainder keeps the sign of the product.
  const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(hashid) * uint32_t{kHashMultiplier});
  // The remainder comes before abs, so the smallest 32-bit value is never negated. With 35 slots,
  // ID 2 gives 866, remainder 26 and slot 27; if another ID holds it, slot 9 is next.
  int32_t j = std::abs(p % n) + 1;
  for (int32_t probe = 0; probe < n; ++probe) {
    const int32_t held = idhash(j);
    if (held == 0) {
      if (mode != HashMode::insert) return 0;
      idhash(j) = hashid;
      ++hashcount;
      // With 35 slots the limit is 31.5, so the 32nd stored ID stops the run.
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
  // Slot 0, the answer for an absent ID, leads to entry 0 of hashped, which is 0, so no separate
  // test is needed.
  return an.hashped(NHASH(id, HashMode::find, an.idhash, an.hashsize, an.hashcount));
}

void size_id_hash_table(RunState& rs) { rs.an.hashsize = hash_table_size(rs.an.maxped); }

void derive_frequency_dates(RunState& rs) {
  rs.curdate = rs.today - kCurrentYears;
  if (rs.nold < 10) rs.basedate = rs.today;
}

void convert_parents(RunState& rs) {
  // Run this once only: a second pass would take the animal numbers for IDs.
  Animals& an = rs.an;
  an.nprog.fill(0);
  for (int32_t a = 1; a <= an.nped; ++a)
    for (int side = 1; side <= 2; ++side) {
      const int32_t id = an.parents(side, a);
      an.parents(side, a) = find_animal(rs, id);
      if (id >= 1 && an.parents(side, a) == 0)
        rs.warnings.note(WarningKind::unknown_parent, kFile, an.pedline(a),
                         std::string(side == 1 ? "sire " : "dam ") + std::to_string(id) +
                             " of animal " + std::to_string(an.animid(a)));
    }
  // An animal naming the same parent on both sides counts twice for it.
  for (int32_t a = 1; a <= an.nped; ++a)
    for (int side = 1; side <= 2; ++side)
      if (an.parents(side, a) >= 1) ++an.nprog(an.parents(side, a));
  an.density.fill(0);
  rs.nhd = 0;
}

void check_pedigree(RunState& rs) {
  refuse_pedigree_loops(rs);
  const Animals& an = rs.an;
  for (int32_t a = 1; a <= an.nped; ++a)
    for (int side = 1; side <= 2; ++side) {
      const int32_t p = an.parents(side, a);
      if (p < 1) continue;
      const std::string who = std::string(side == 1 ? "sire " : "dam ") +
                              std::to_string(an.animid(p)) + " of animal " +
                              std::to_string(an.animid(a));
      // Only the opposite code is noted; a blank or any other code passes silently.
      if (an.sex(p) == (side == 1 ? 'F' : 'M'))
        rs.warnings.note(WarningKind::parent_sex, kFile, an.pedline(a),
                         who + " is recorded " + std::string(1, an.sex(p)) + " on line " +
                             std::to_string(an.pedline(p)));
      // YYYYMMDD numbers compare in calendar order. Without the date tests, an animal with birth 0
      // would draw a warning for each known parent.
      if (is_calendar_date(an.birth(p)) && is_calendar_date(an.birth(a)) &&
          an.birth(p) >= an.birth(a))
        rs.warnings.note(WarningKind::parent_birth, kFile, an.pedline(a),
                         who + " is born " + std::to_string(an.birth(p)) + ", the animal " +
                             std::to_string(an.birth(a)));
    }
}

}  // namespace segfill
