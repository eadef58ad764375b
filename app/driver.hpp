#pragma once
namespace segfill {
// Runs segfill in the current directory; returns the process exit status.
int run_segfill(int argc, char** argv);
}  // namespace segfill
