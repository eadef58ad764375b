#include "io/prior_found_reader.hpp"

#include <string>

#include "core/run_error.hpp"
#include "data/pedigree.hpp"

namespace segfill {

namespace {

constexpr const char* kFile = "hap.foundpriors";

// The head of a record: its first four values.
struct FoundHead {
  int32_t animal = 0, pnt = 0, step = 0, segments = 0;
  long line = 0;      // line of the animal value, where the record begins
  long pnt_line = 0;  // line of the pnt value
};

// False at the end of the file before the record's first value; a record cut short by the end of
// the file is the text layer's end-of-file error.
bool read_head(LineReader& in, FreeValues& values, FoundHead& r) {
  values.start_record();
  if (!values.next_int(r.animal)) return false;
  r.line = in.line_no();
  if (!values.next_int(r.pnt)) in.fail_end_of_file();
  r.pnt_line = in.line_no();
  if (!values.next_int(r.step) || !values.next_int(r.segments)) in.fail_end_of_file();
  return true;
}

bool skip_head_lines(LineReader& in) {
  FreeReader lines(in);
  return lines.skip_line() && lines.skip_line();
}

// The record's haplotype numbers into hapbuf(1..nseg), each a number of the step's library.
void read_haplotype_numbers(RunState& rs, LineReader& in, FreeValues& values) {
  Table1<int32_t>& hapbuf = rs.st.hapbuf;
  const int32_t maxhap = rs.opt.maxhap;
  for (int32_t s = 1; s <= rs.seg.nseg; ++s) {
    if (!values.next_int(hapbuf(s))) in.fail_end_of_file();
    if (hapbuf(s) < 0 || hapbuf(s) > maxhap)
      refuse_field(
          {kFile, in.line_no()}, "haplotypes",
          "a haplotype number 0.." + std::to_string(maxhap) + " for segment " + std::to_string(s),
          std::to_string(hapbuf(s)));
  }
}

}  // namespace

int32_t count_prior_found_records(LineReader& in) {
  if (!in.is_open()) return 0;
  int32_t count = 0;
  if (skip_head_lines(in)) {
    FreeValues values(in);
    FoundHead r;
    // Whole records: one of more than 99999 segments goes on over further lines, which must not
    // be taken for records of their own.
    std::string_view number;
    while (read_head(in, values, r) && r.step <= 1) {
      for (int32_t k = 1; k <= r.segments; ++k)
        if (!values.next(number)) in.fail_end_of_file();
      ++count;
    }
  }
  in.rewind();
  return count;
}

int32_t read_step_prior_found(RunState& rs, const StepRole& step, LineReader& in) {
  if (!in.is_open()) return 0;
  if (step.first && !skip_head_lines(in)) return 0;
  StepTables& st = rs.st;
  const int32_t nseg = rs.seg.nseg;
  FreeValues values(in);
  FoundHead r;
  int32_t records = 0;
  while (read_head(in, values, r) && r.step <= step.number) {
    ++records;
    if (r.segments != nseg)
      stop_data_error_at({kFile, r.line, "animal " + std::to_string(r.animal)},
                         "field segments: expected the " + std::to_string(nseg) +
                             " segments of step " + std::to_string(step.number) + ", found " +
                             std::to_string(r.segments),
                         {{"Number of segments differ in hap.foundpriors", r.segments, nseg}});
    if (r.pnt < 1 || r.pnt > 2)
      refuse_field({kFile, r.pnt_line}, "pnt", "1 or 2", std::to_string(r.pnt));
    read_haplotype_numbers(rs, in, values);
    const int32_t a = find_animal(rs, r.animal);
    if (a < 1) continue;  // not in this pedigree: read and skipped
    // A number that the step's hap.listpriors records did not list maps to 0, no haplotype.
    for (int32_t s = 1; s <= nseg; ++s) st.pnthap(r.pnt, a, s) = st.hapord(st.hapbuf(s), s);
  }
  return records;
}

}  // namespace segfill
