#include "app/haplotype_listings.hpp"

#include <algorithm>
#include <vector>

#include "app/batched_output.hpp"
#include "io/hap_listings.hpp"
#include "phasing/listed_haplotypes.hpp"
#include "phasing/pipeline.hpp"

namespace segfill {

namespace {

// A thread's lines of a batch of hap.found records.
struct FoundCapture {
  OutFile found;
};

// A thread's lines of a batch of segments.
struct ListCapture {
  OutFile list, log;
  Fixed line;
};

// The characters of a hap.list record before its alleles, its newline included.
constexpr long kListLineHead = 59;

}  // namespace

void write_haplotype_listings(RunState& rs, Files& files, const StepRole& step) {
  OutFile& log = files.log;
  const bool last_step = step.last;
  write_free(log, {});
  if (last_step) write_free(log, {"   hap   freq  haplotype"});
  if (rs.opt.listout != 0 && step.first)
    write_listing_head_lines(rs, files.hap_list, files.hap_found);
  const bool write = lists_records(rs, step);
  const long nseg = rs.seg.nseg;

  // Each genotyped animal's pair, in animal-number order, into the counts and hap.found.
  std::vector<int32_t> typed;
  for (int32_t a = 1; a <= rs.an.nped; ++a)
    if (rs.an.genorec(a) >= 1) typed.push_back(a);
  rs.highest_listed = count_listed_haplotypes(rs, typed);
  if (write && files.hap_found.is_open())
    format_in_batches<FoundCapture>(
        team_size(rs), static_cast<long>(typed.size()), 8 * formatting_threads(team_size(rs)), 3,
        [&](FoundCapture& c) { c.found.capture_like(files.hap_found); },
        [&](long i, int, FoundCapture& c) {
          for (int32_t p = 1; p <= 2; ++p)
            write_hap_found_record(rs, step, c.found, typed[static_cast<size_t>(i)], p);
        },
        [&](FoundCapture& c) {
          files.hap_found.write_lines(c.found.captured());
          c.found.captured().clear();
        });

  // The segments' records, at most a segment to a thread in each batch, and no more segments
  // in a batch than kRingBytes holds of the longest segment's records.
  size_t longest = 1;
  if (write)
    for (long s = 1; s <= nseg; ++s)
      longest = std::max(longest, static_cast<size_t>(rs.st.nhaps(s)) *
                                      static_cast<size_t>(kListLineHead + rs.seg.seglen(s)));
  const long per_batch = std::clamp<long>(static_cast<long>(kRingBytes / 2 / longest), 1,
                                          formatting_threads(team_size(rs)));
  format_in_batches<ListCapture>(
      team_size(rs), nseg, per_batch, 2,
      [&](ListCapture& c) {
        c.list.capture_like(files.hap_list);
        c.log.capture_like(log);
      },
      [&](long i, int, ListCapture& c) {
        const long s = i + 1;
        list_segment(rs, step, s, write, last_step && s == 1, c.list, c.log, c.line);
      },
      [&](ListCapture& c) {
        files.hap_list.write_lines(c.list.captured());
        c.list.captured().clear();
        log.write_lines(c.log.captured());
        c.log.captured().clear();
      });
  if (!step.last && rs.opt.listout != 0)
    write_listing_separators(step, files.hap_list, files.hap_found);
}

}  // namespace segfill
