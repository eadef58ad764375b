#!/usr/bin/env bash
# Builds segfill and runs every test: once in the shipped build (warnings as errors), once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure_packages.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSEGFILL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The install rule puts the program, and nothing else, in PREFIX/bin.
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
if [ "$(cd "$prefix" && find . -type f)" != "./bin/segfill" ] || ! "$prefix/bin/segfill" --version >/dev/null; then
  echo "run_tests: cmake --install did not put segfill alone in $prefix/bin" >&2
  exit 1
fi
rm -rf "$prefix"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DSEGFILL_WERROR=ON \
  -DSEGFILL_SANITIZE=ON -DSEGFILL_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
