// score: accuracy of segfill's imputed genotypes and phase against simulate's truth.

#include <cstdio>
#include <exception>

#include "score_lib.hpp"

// Exits with 0 after a report or the help text, 2 for a bad command line and 1 when scoring
// throws. The report is printed only once score_run has finished, so a failed run leaves stdout
// empty.
int main(int argc, char** argv) {
  using namespace segfill_tools;
  const ScoreArgs args = parse_score_args(std::vector<std::string>(argv + 1, argv + argc));
  if (args.help) {
    std::fputs(score_usage().c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "score: %s\n%s", args.error.c_str(), score_usage().c_str());
    return 2;
  }
  try {
    const ScoreReport report = score_run(args.data, args.filled, args.haps);
    std::fputs(format_report(report).c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "score: %s\n", e.what());
    return 1;
  }
  return 0;
}
