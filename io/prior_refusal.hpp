#pragma once
// Refusal of a prior-file record: the file, the line, the field, what was expected and found.
#include <string>
#include <string_view>

#include "data/run_state.hpp"
#include "io/run_error.hpp"

namespace segfill {

[[noreturn]] inline void refuse_prior(RunState& rs, std::string_view file, long line,
                                      std::string_view field, const std::string& expected,
                                      const std::string& found) {
  write_free(rs.files.log, {std::string(file) + ", line " + std::to_string(line) + ", field " +
                            std::string(field) + ": expected " + expected + ", found " + found});
  stop_data_error();
}

}  // namespace segfill
