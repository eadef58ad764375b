#pragma once
// Start-up between the required-file test and the SNP map: the option file, the file table,
// the fixed tables and the thread count.
#include "data/run_state.hpp"
#include "io/files.hpp"

namespace segfill {
// Reads and echoes segfill.options; refuses options no run can work with.
void read_options(RunState& rs, Files& f);
// Opens every input and output file of the run, testing the prior files first.
void open_files(RunState& rs, Files& f);
// inhcode, the date constants, and the legend of hap.inherit.
void set_constants_and_legend(RunState& rs, OutFile& hap_inherit);
// The thread count from the runtime's default, the cap of 6 and the optional argument.
void set_thread_count(RunState& rs, OutFile& log, int argc, char** argv);
}  // namespace segfill
