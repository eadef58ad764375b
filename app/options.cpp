/*
 * Turns the option file, the files present and the command line into the settings in RunState, and
 * opens the run's files. read_options has to come before open_files, because listout, hapout and
 * genout decide which optional outputs are opened. The log must already be open, since these
 * functions echo values and notices to it. Bad options stop the run through refuse or stop_fatal,
 * so a normal return means the checks passed. The thread count is only stored in rs.nthreads here;
 * OpenMP's own setting is left as it was.
 */
#include "app/options.hpp"

#include <omp.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "core/run_error.hpp"

namespace segfill {

namespace {

// Names the option file without a line number; only the errate check below has a line to give.
[[noreturn]] void refuse_option(const std::string& what) { refuse({"segfill.options"}, what); }

// Values for which no step could cut a chromosome or hold a haplotype.
void check_options(const RunState& rs) {
  // The first failing test ends the run, so one option is reported even if several are wrong.
  const Options& o = rs.opt;
  if (o.maxlen < 1) refuse_option("maxlen must be at least 1, found " + std::to_string(o.maxlen));
  if (o.minlen < 1) refuse_option("minlen must be at least 1, found " + std::to_string(o.minlen));
  if (o.maxhap < 1) refuse_option("maxhap must be at least 1, found " + std::to_string(o.maxhap));
  // steps matters only when the two lengths differ: maxlen = minlen = 80 passes with steps = 0,
  // while maxlen = 400 with minlen = 80 needs at least 1.
  if (o.steps < 1 && o.maxlen != o.minlen)
    refuse_option("steps must be at least 1 (found " + std::to_string(o.steps) +
                  ") unless maxlen = minlen");
}

}  // namespace

void read_options(RunState& rs, Files& f) {
  Options& o = rs.opt;
  f.options.open("segfill.options");
  FreeReader in(f.options);
  in.read_all({as_int(o.iters, "iters"), as_int(o.XChrom, "XChrom"), as_int(o.maxlen, "maxlen"),
               as_int(o.minlen, "minlen"), as_int(o.steps, "steps"), as_int(o.maxhap, "maxhap"),
               as_int(o.hapout, "hapout"), as_int(o.genout, "genout"), as_int(o.damout, "damout"),
               as_int(o.listout, "listout")},
              "option values");
  // Echoed before errate is read and before any range check, so the values a refusal is about have
  // already gone to the log.
  write_free(f.log, {"   iters,XChrom,maxlen,minlen,steps,maxhap,hapout,genout,damout,listout"});
  Fixed line;
  for (int32_t v : {o.iters, o.XChrom, o.maxlen, o.minlen, o.steps, o.maxhap, o.hapout, o.genout,
                    o.damout, o.listout})
    line.I(7, v);
  line.write(f.log);
  write_free(f.log, {});
  for (int k = 0; k < 2; ++k)
    if (!in.skip_line()) f.options.fail_end_of_file();
  in.read_all({as_real(o.errate, "errate")}, "option values");
  // Taken straight after the read, so that a refusal of errate can name its line.
  const long errate_line = in.first_line();
  Fixed().F(9, 6, o.errate).write(f.log);
  write_free(f.log, {"   errate"});
  write_free(f.log, {});
  // Runs ahead of the errate test: with maxlen = 0 and errate = 2, the refusal is about maxlen.
  check_options(rs);
  // A rate: beyond 0..1 every locus would count as a conflict or none would.
  if (!(o.errate >= 0 && o.errate <= 1)) {
    // The negated range test also brings a NaN here, as both of its comparisons are false.
    // to_chars writes no terminating null, so the text has to be cut at r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, o.errate);
    refuse_field({"segfill.options", errate_line}, "errate", "a genotype error rate 0..1",
                 std::string(buf, r.ptr));
  }
}

void open_files(RunState& rs, Files& f) {
  f.pedigree.open("pedigree.file");
  f.genotypes.open("genotypes.txt");
  // Blank lines (a trailing empty line above all) hold no record.
  f.genotypes.skip_blank_lines(true);
  f.chromosome.open("chromosome.data");
  // Three separate flags: a listpriors file without its companions only logs a notice and the run
  // goes on, so havefound and havexseg have to be tested on their own. foundpriors is opened even
  // without listpriors, but xseg_in needs both hap.listpriors and hap.Xseg.
  rs.haveprior = file_exists("hap.listpriors");
  rs.havefound = file_exists("hap.foundpriors");
  rs.havexseg = file_exists("hap.Xseg");
  if (rs.haveprior) f.listpriors.open("hap.listpriors");
  if (rs.havefound) f.foundpriors.open("hap.foundpriors");
  if (rs.haveprior) {
    if (!rs.havefound) write_free(f.log, {"hap.foundpriors file is missing"});
    if (!rs.havexseg) write_free(f.log, {"hap.Xseg file is missing"});
  }
  f.xseg.open("hap.Xseg");
  // Read from its own name: the run's new hap.Xseg is written beside it.
  if (rs.haveprior && rs.havexseg) f.xseg_in.open("hap.Xseg");
  f.do_not_distrib.open("do_not_distrib");
  f.hap_filled.open("hap.filled");
  // An output this run leaves alone keeps its file; a temporary a killed run left of it goes.
  auto open_if = [](bool open, OutFile& out, const char* name) {
    if (open)
      out.open(name);
    else
      remove_partial(name);
  };
  // The listings open for any nonzero listout, negative ones included, whereas hapout and genout
  // must be at least 1: a value of -1 opens hap.list but not haplotypes.txt.
  open_if(rs.opt.listout != 0, f.hap_list, "hap.list");
  open_if(rs.opt.listout != 0, f.hap_found, "hap.found");
  f.cross_overs.open("cross.overs");
  f.hap_inherit.open("hap.inherit");
  f.allele_frequency.open("allele.frequency");
  open_if(rs.opt.hapout >= 1, f.haplotypes, "haplotypes.txt");
  open_if(rs.opt.genout >= 1, f.genotypes_filled, "genotypes.filled");
}

void set_constants_and_legend(RunState& rs, OutFile& hap_inherit) {
  rs.basedate = kBaseDate;
  rs.today = 0;
  rs.nold = 0;
  rs.inhcode = {code("  "), code(" 1"), code(" 2"), code("X2"),
                code("X1"), code("-1"), code("-2"), code(" H")};

  OutFile& out = hap_inherit;
  for (const char* text : {
           "Codes  1 and  2 indicate  progeny hap matches 1st or 2nd parent hap",
           "Codes -1 and -2 indicate  progeny and parent match except for 1 SNP",
           "Codes X1 and X2 indicate  crossovers from 2 to 1 or from 1 to 2",
           "Code   0        indicates progeny hap matches neither hap of parent",
           "Code   H        indicates progeny hap matches both (parent is homozygous)",
           "Code  ??        indicates progeny and parents each heterozygous for both haps",
           "Code  ?1 and ?2 indicate  progeny, parents all heterozygous, set from neighbor "
           "segments",
           "Codes  m and  p indicate  parents known, not genotyped, no match",
           "Code   .        indicates parent  not known",
       })
    write_free(out, {text});
  write_free(out, {});
  write_free(out, {" progeny chro pnt haplotype_inheritance_codes"});
}

void set_thread_count(RunState& rs, OutFile& log, int argc, char** argv) {
  rs.nprocs = omp_get_max_threads();
  // The cap of 6 holds only without an argument. With 12 processors the default is 6, an argument
  // of 8 gives 8, and 16 is cut to 12 by the second min below.
  rs.nthreads = std::min(rs.nprocs, 6);
  if (argc >= 2) {
    // Only the first two characters are read; a single digit d reads as 0d.
    std::string cmdarg = std::string(argv[1]).substr(0, 2);
    // Padding makes cmdarg[1] readable for a one-character argument: "8" becomes "8 " and then
    // "08". A longer one loses its tail, so "128" is read as 12.
    cmdarg.resize(2, ' ');
    if (cmdarg[1] == ' ') cmdarg = std::string("0") + cmdarg[0];
    const auto v = parse_field(cmdarg, 1, 2);
    if (!v)
      stop_fatal("segfill: the thread-count argument '" + std::string(argv[1]) +
                 "' is not a number");
    rs.nthreads = static_cast<int32_t>(*v);
    write_free(log, {});
    rs.nthreads = std::min(rs.nthreads, rs.nprocs);
  }
  write_free(log, {"Maximum number of processors set to   ", rs.nthreads});
  write_free(log, {"Or set threads by command line argument: segfill 8"});
  write_free(log, {});
  write_free(log, {"Number of processors available =      ", rs.nprocs});
  write_free(log, {"Can be controlled using:  export OMP_NUM_THREADS=8"});
  write_free(log, {});
}

}  // namespace segfill
