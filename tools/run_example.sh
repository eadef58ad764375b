#!/usr/bin/env bash
# Builds the project, simulates the tiny data set into example-run/, runs segfill there and scores
# what it wrote against the truth. Exits with segfill's status; a scoring problem is only reported.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash tools/ensure_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

run="$repo/example-run"
rm -rf "$run"
build/tools/simulate --preset tiny --out "$run"

cd "$run"
echo "running segfill in $run"
set +e
../build/segfill | tee segfill.log
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "segfill exited with status $status; its log is $run/segfill.log" >&2
  exit "$status"
fi

if [ -s genotypes.filled ]; then
  ../build/tools/score --data . | tee score.txt || echo "score could not read the output" >&2
else
  echo "genotypes.filled is missing or empty: nothing to score"
fi

echo
echo "data set, segfill's outputs and segfill.log are in $run"
echo "the truth is in $run/truth; the scores (when made) in $run/score.txt"
