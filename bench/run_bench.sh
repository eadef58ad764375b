#!/usr/bin/env bash
# Whole-run benchmark: segfill on the simulated large data set (10000 animals, 10 x 5000 SNPs)
# at 1 and 6 threads. Prints the wall time and peak memory of each run and the speed-up, and
# checks that the output files of the runs are identical.
#
# usage: bench/run_bench.sh [BUILD_DIR]     (default: build/ of the repository)
# environment: BENCH_DIR (work folder, default $TMPDIR/segfill_bench; wiped), BENCH_THREADS
# (default "1 6"), BENCH_MAXHAP (default: the simulator's choice), BENCH_PRESET (default large),
# BENCH_ANIMALS (default: the preset's; the series 5000 10000 20000 40000 keeps the preset's
# shape otherwise), BENCH_BESIDE (a thread count T: after the runs above, a 1-thread run with
# T-thread runs repeated beside it until it ends, so that both see the same machine; prints the
# median speed-up and its range; BENCH_THREADS="" skips the separate runs), BENCH_LOADED (thread
# counts, e.g. "1 8 15": at the end, runs at each count on a machine loaded with one busy process
# per processor, which the benchmark starts before and stops after them by their process IDs;
# prints each wall time against the 1-thread run's under the same load; BENCH_LOADED_LIMIT cuts a
# run off after that many seconds, default 900), BENCH_BASE (another
# build's segfill: each run above is repeated with it right after, for side-by-side figures).
#
# Wall times are only comparable on a quiet machine; the user time and peak memory less so, but
# for repeatable single-thread comparisons of the matching use valgrind --tool=callgrind.
# It first installs what it needs (tools/ensure_packages.sh bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$repo/tools/ensure_packages.sh" bench
build="$(cd "${1:-$repo/build}" && pwd)"
work="${BENCH_DIR:-${TMPDIR:-/tmp}/segfill_bench}"
threads="${BENCH_THREADS-1 6}"
maxhap="${BENCH_MAXHAP:-}"
preset="${BENCH_PRESET:-large}"
animals="${BENCH_ANIMALS:-}"

for tool in "$build/segfill" "$build/tools/simulate"; do
  if [ ! -x "$tool" ]; then
    echo "run_bench: $tool is missing (build the project first)" >&2
    exit 2
  fi
done

rm -rf "$work"
mkdir -p "$work/data"
"$build/tools/simulate" --preset "$preset" --seed 1 ${animals:+--animals "$animals"} \
  --no-truth --out "$work/data" >/dev/null
options="$work/data/segfill.options"
read -r -a opt <"$options"
[ -z "$maxhap" ] || opt[5]="$maxhap"
{ echo "${opt[*]:0:10}"; tail -n +2 "$options"; } >"$options.new"
mv "$options.new" "$options"
echo "data: $preset preset${animals:+, $animals animals}, seed 1; options: $(head -1 "$options");" \
  "errate $(sed -n 4p "$options"); $(nproc) processors, load $(cut -d' ' -f1 /proc/loadavg)"

# One run of segfill ($3, default this build's) with $2 threads in folder $1, stopped after $4
# seconds when given (then seconds is the limit and timed_out is set); sets seconds, user and
# peak_kb.
timed_run() {
  local run="$1" t="$2" bin="${3:-$build/segfill}" limit="${4:-}"
  timed_out=""
  rm -rf "$run"
  mkdir -p "$run"
  for f in pedigree.file chromosome.data genotypes.txt segfill.options; do
    ln -s "$work/data/$f" "$run/$f"
  done
  if [ -n "$limit" ]; then
    local status=0
    (cd "$run" && timeout "$limit" /usr/bin/time -v "$bin" "$t" >segfill.log 2>time.txt) || status=$?
    if [ "$status" = 124 ]; then
      timed_out=1 seconds="$limit" user=0 peak_kb=0
      return
    fi
    [ "$status" = 0 ] || { echo "run_bench: segfill with $t threads failed; see $run/segfill.log" >&2; exit 1; }
  else
    (cd "$run" && /usr/bin/time -v "$bin" "$t" >segfill.log 2>time.txt) || {
      echo "run_bench: segfill with $t threads failed; see $run/segfill.log" >&2
      exit 1
    }
  fi
  local elapsed
  elapsed="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$run/time.txt")"
  peak_kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$run/time.txt")"
  user="$(sed -n 's/.*User time (seconds): //p' "$run/time.txt")"
  # h:mm:ss or m:ss to seconds
  seconds="$(echo "$elapsed" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')"
}

base="${BENCH_BASE:-}"
report() {  # label threads
  printf '%s%2s threads: wall %8.1f s, user %8.1f s, peak memory %7.1f MB\n' \
    "$1" "$2" "$seconds" "$user" "$(echo "$peak_kb" | awk '{ print $1 / 1024 }')"
}

declare -A wall
first=""
for t in $threads; do
  run="$work/threads_$t"
  timed_run "$run" "$t"
  wall[$t]="$seconds"
  report "" "$t"
  if [ -n "$base" ]; then
    timed_run "$work/base_$t" "$t" "$base"
    report "base " "$t"
    rm -rf "$work/base_$t"
  fi
  if [ -z "$first" ]; then
    first="$t"
  else
    for f in hap.list hap.found hap.Xseg hap.filled do_not_distrib hap.inherit genotypes.filled \
      haplotypes.txt allele.frequency cross.overs; do
      cmp -s "$work/threads_$first/$f" "$run/$f" ||
        { echo "run_bench: $f differs between $first and $t threads" >&2; exit 1; }
    done
  fi
done
if [ -n "${wall[1]:-}" ]; then
  for t in $threads; do
    [ "$t" = 1 ] && continue
    printf 'speed-up at %s threads: %.2f\n' "$t" "$(echo "${wall[1]} ${wall[$t]}" | awk '{ print $1 / $2 }')"
  done
fi
[ -z "$threads" ] || echo "outputs identical across thread counts; runs are in $work"

beside="${BENCH_BESIDE:-}"
if [ -n "$beside" ]; then
  timed_run "$work/beside_1" 1 >/dev/null &
  one=$!
  walls=()
  while kill -0 "$one" 2>/dev/null; do
    timed_run "$work/beside_$beside" "$beside"
    walls+=("$seconds")
    printf '%2s threads beside the 1-thread run: wall %8.1f s\n' "$beside" "$seconds"
  done
  wait "$one"
  seconds="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/beside_1/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')"
  printf ' 1 thread: wall %8.1f s\n' "$seconds"
  printf '%s\n' "${walls[@]}" | sort -n | awk -v one="$seconds" -v t="$beside" '
    { w[NR] = $1 }
    END {
      m = NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
      printf "speed-up at %s threads beside it: median %.2f (%.2f to %.2f, %d runs)\n",
        t, one / m, one / w[NR], one / w[1], NR
    }'
fi

loaded="${BENCH_LOADED:-}"
if [ -n "$loaded" ]; then
  busy=()
  stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null; busy=(); }
  trap stop_busy EXIT
  trap 'stop_busy; exit 1' INT TERM
  limit="${BENCH_LOADED_LIMIT:-900}"  # seconds: a run that collapses under the load is cut off
  for _ in $(seq 1 "$(nproc)"); do
    (while :; do :; done) &
    busy+=($!)
  done
  echo "loaded: ${#busy[@]} busy processes ($(echo "${busy[@]}" | cut -c1-60)...)"
  declare -A lwall
  for t in $loaded; do
    timed_run "$work/loaded_$t" "$t" "" "$limit"
    lwall[$t]="$seconds"
    report "loaded${timed_out:+ (cut off at the limit)} " "$t"
    if [ -n "$base" ]; then
      timed_run "$work/loaded_base_$t" "$t" "$base" "$limit"
      report "loaded base${timed_out:+ (cut off at the limit)} " "$t"
    fi
    rm -rf "$work/loaded_$t" "$work/loaded_base_$t"
  done
  stop_busy
  if [ -n "${lwall[1]:-}" ]; then
    for t in $loaded; do
      [ "$t" = 1 ] && continue
      printf 'loaded: %s threads take %.2f times the 1-thread run\n' "$t" \
        "$(echo "${lwall[$t]} ${lwall[1]}" | awk '{ print $1 / $2 }')"
    done
  fi
fi
