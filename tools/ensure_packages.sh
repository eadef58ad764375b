#!/usr/bin/env bash
# Installs the dependencies that a fresh machine lacks (Debian packages).
#
#   tools/ensure_packages.sh [fuzz|bench]
#
# Without a set: the build and the tests (what CI needs). `fuzz` adds what tools/fuzz.sh needs:
# clang++ with its libFuzzer and sanitizer runtimes and its OpenMP. `bench` adds what
# bench/run_bench.sh needs: GNU time. When something is missing and cannot be installed (neither
# root nor sudo, or apt-get fails), it names what is missing and the command that installs it, and
# exits with status 1, so that the script it prepares does not start.
set -euo pipefail
set_name=${1:-}
case $set_name in
  "" | fuzz | bench) ;;
  *) echo "ensure_packages.sh: no set '$set_name' (fuzz or bench, or none)" >&2; exit 2 ;;
esac

# Fills need (packages) and missing (what lacks, for the message).
check() {
  need=()
  missing=()
  lack() { missing+=("$1"); shift; need+=("$@"); }
  command -v cmake >/dev/null || lack cmake cmake
  command -v g++ >/dev/null || lack g++ g++
  command -v clang-format >/dev/null || lack clang-format clang-format
  [ -f /usr/include/gtest/gtest.h ] || lack GoogleTest libgtest-dev libgmock-dev
  [ -f /usr/include/benchmark/benchmark.h ] || lack "Google Benchmark" libbenchmark-dev
  case $set_name in
    fuzz)
      if command -v clang++ >/dev/null; then
        # The runtimes belong to the clang++ on PATH: its version names their packages.
        local version runtime include
        version=$(clang++ -dumpversion | cut -d. -f1)
        runtime=$(clang++ -print-runtime-dir)
        include=$(clang++ -print-resource-dir)/include
        # Older clang names the file by architecture, newer keeps it in a per-target folder.
        [ -f "$runtime/libclang_rt.fuzzer-$(uname -m).a" ] ||
          [ -f "$runtime/libclang_rt.fuzzer.a" ] ||
          lack "clang's libFuzzer runtime (libclang_rt.fuzzer in $runtime)" \
            "libclang-rt-$version-dev"
        [ -f "$include/omp.h" ] || lack "clang's OpenMP (omp.h in $include)" "libomp-$version-dev"
      else
        lack "clang++ with its libFuzzer runtime and OpenMP" clang libclang-rt-dev libomp-dev
      fi
      ;;
    bench)
      [ -x /usr/bin/time ] || lack "GNU time (/usr/bin/time)" time
      ;;
  esac
}

check
[ ${#need[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
why=""
if [ -n "$SUDO" ] && ! command -v sudo >/dev/null; then
  why="neither root nor sudo"
elif ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq "${need[@]}"; }; then
  why="apt-get failed"
else
  check  # a package that installs but does not bring the file still leaves it missing
  [ ${#need[@]} -eq 0 ] && exit 0
  why="still missing after apt-get install"
fi
{
  printf 'ensure_packages.sh: missing%s: ' "${set_name:+ for $set_name}"
  printf '%s; ' "${missing[@]}" | sed 's/; $/\n/'
  echo "Not installed ($why); install with:"
  echo "  ${SUDO:+sudo }apt-get update && ${SUDO:+sudo }apt-get install -y ${need[*]}"
} >&2
exit 1
