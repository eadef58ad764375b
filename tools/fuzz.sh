#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz (clang++, SEGFILL_FUZZ=ON: AddressSanitizer,
# UndefinedBehaviorSanitizer and the table bounds checks) and runs each for a number of
# executions, all targets at once. Prints per target the executions, the coverage reached and what
# was found; a finding's input lands in <work>/<target>/artifacts/ (keep it under
# tests/fuzz/regressions/<target>/ once it is fixed: the test suite replays it).
#
#   tools/fuzz.sh [-n RUNS] [-t SECONDS] [-w WORKDIR] [target ...]
#
# Targets: options map pedigree genotypes listpriors foundpriors xseg (default: all). -n: executions
# per target (default 1000000); -t: a time limit per target in seconds (default none). The seed
# of each target is its file of tests/fuzz/context (a data set made by tools/simulate and an
# earlier segfill run's listings of it), the inputs kept under tests/fuzz/regressions, the damaged
# copies of the context files under tests/fuzz/seeds (byte-order marks, blank lines, the faults
# that are refused or warned about), and for the options, map and pedigree targets also the files
# of a tiny simulated data set. It first installs what it needs (tools/ensure_packages.sh fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000000
max_time=0
work=build-fuzz/fuzz-work
while getopts "n:t:w:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    t) max_time=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

declare -A context=(
  [options]=segfill.options [map]=chromosome.data [pedigree]=pedigree.file
  [genotypes]=genotypes.txt [listpriors]=hap.listpriors [foundpriors]=hap.foundpriors
  [xseg]=hap.Xseg)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(options map pedigree genotypes listpriors foundpriors xseg)
for t in "${targets[@]}"; do
  [ -n "${context[$t]:-}" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
done

bash tools/ensure_packages.sh fuzz
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DSEGFILL_FUZZ=ON -DSEGFILL_TOOLS=OFF -DSEGFILL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# A tiny simulated data set for the seeds of the plain-text readers, when the simulator is built.
mkdir -p "$work"
simulator=build/tools/simulate
if [ -x "$simulator" ]; then
  "$simulator" --preset tiny --seed 1 --out "$work/sim" >/dev/null
fi

# The scratch files of every execution go to memory when it can hold them.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm

for t in "${targets[@]}"; do
  dir=$work/$t
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "tests/fuzz/context/${context[$t]}" "$dir/corpus/context"
  for kept in regressions seeds; do
    if [ -d "tests/fuzz/$kept/$t" ]; then
      for f in tests/fuzz/"$kept"/"$t"/*; do cp "$f" "$dir/corpus/$kept-$(basename "$f")"; done
    fi
  done
  case $t in
    options | map | pedigree)
      [ -f "$work/sim/${context[$t]}" ] && cp "$work/sim/${context[$t]}" "$dir/corpus/simulated" ;;
  esac
  limit=()
  [ "$max_time" -gt 0 ] && limit=(-max_total_time="$max_time")
  rm -f "$dir/status"
  (
    rc=0
    TMPDIR=$scratch "$build/tests/fuzz/fuzz_$t" -runs="$runs" "${limit[@]}" -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
      "$dir/corpus" >"$dir/log" 2>&1 || rc=$?
    echo "$rc" >"$dir/status"
  ) &
done
wait

printf '%-12s %12s %8s %8s %8s %s\n' target executions cov ft corpus found
for t in "${targets[@]}"; do
  dir=$work/$t
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '#[0-9]+.*cov: ' "$dir/log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  found=$(find "$dir/artifacts" -type f | wc -l)
  status=$(cat "$dir/status" 2>/dev/null || echo "?")
  what="nothing"
  [ "$found" -gt 0 ] && what="$found input(s) in $dir/artifacts (status $status)"
  [ "$found" -eq 0 ] && [ "$status" != 0 ] && what="status $status, see $dir/log"
  printf '%-12s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$(ls "$dir/corpus" | wc -l)" "$what"
done
