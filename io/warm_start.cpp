/*
 * Starts a run from an earlier run's listings and stops it when they do not fit the current map.
 * count_prior_animals has to run first, because it sets nprior_real, from which the list reading
 * derives hapcount. read_step_priors then takes one step's records from both listings, checking
 * the library's extent before it reads the found records.
 */
#include "io/warm_start.hpp"

#include <climits>
#include <string>

#include "core/run_error.hpp"
#include "io/prior_found_reader.hpp"
#include "io/prior_list_reader.hpp"

namespace segfill {

void count_prior_animals(RunState& rs, LineReader& foundpriors, LineReader& xseg, OutFile& log) {
  // Two records count as one animal, so 2000 records are logged as 1000 animals, while nprior_real
  // keeps the full 2000.
  const int32_t count = count_prior_found_records(foundpriors);
  write_free(log, {count / 2, " animals with data in hap.foundpriors"});
  // Only the first value of hap.Xseg; the run's own hap.Xseg replaces it only at a normal end.
  // A missing hap.Xseg holds no value to read.
  if (!xseg.is_open())
    stop_fatal("segfill: unexpected end of file hap.Xseg after line 0 (the file is missing)");
  FreeReader(xseg).read_all({as_int(rs.nhd)});
  write_free(log, {rs.nhd, " high-density animals in prior data"});
  xseg.rewind();
  rs.nprior_real = static_cast<double>(count);
}

void read_step_priors(RunState& rs, const StepRole& step, LineReader& listpriors,
                      LineReader& foundpriors, OutFile& log) {
  // Cleared before reading, so that counts from earlier use cannot stay in entries that no record
  // sets.
  rs.st.hapcount.fill(0);
  const PriorListStep list = read_step_prior_list(rs, step, listpriors);
  write_free(log, {list.records, " records read from hap.listpriors (unit 15)"});
  write_free(log, {});
  // The lengths must add up to the whole map: with 50000 loci, a sum of 49900 stops the run. An
  // equal sum could still hide a gap balanced by an overlap, which the overlap check below rules
  // out.
  if (list.loci != rs.map.nloci) {
    // Many records can sum past the 32-bit range.
    const FreeItem sum =
        list.loci <= INT32_MAX ? FreeItem(static_cast<int32_t>(list.loci)) : FreeItem(list.loci);
    const std::string records =
        list.records == 0
            ? "no record of step " + std::to_string(step.number) + " before " +
                  (list.separator ? "the separator on line " : "the end of the file after line ") +
                  std::to_string(list.end_line)
            : "the " + std::to_string(list.records) + " records of step " +
                  std::to_string(step.number) + " (lines " + std::to_string(list.first_line) + "-" +
                  std::to_string(list.last_line) + ") hold " + std::to_string(list.loci) +
                  " loci, chromosome.data " + std::to_string(rs.map.nloci);
    stop_data_error_at(
        {"hap.listpriors", list.records == 0 ? list.end_line : list.first_line}, records,
        {{"Loci in chromosome.data and hap.listpriors disagree", rs.map.nloci, sum}});
  }
  refuse_overlapping_segments(rs, list);
  const int32_t found = read_step_prior_found(rs, step, foundpriors);
  write_free(log, {found, " records read from hap.foundpriors (unit 16)"});
  write_free(log, {});
}

}  // namespace segfill
