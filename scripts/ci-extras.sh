#!/usr/bin/env bash
# The checks CI runs after the test suites (scripts/test.sh has built the
# default and asan presets):
#   1. short simulations of the demo fab through the runner under valgrind
#      memcheck (own rules, then the plug-in's rule): no errors, no definite leaks;
#   2. the normal and the sanitizer build give the same output files;
#   3. a short run of every fuzz target (FUZZ_SECONDS each, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo with its own rules, and a shorter run with the plug-in's customer rule.
runs=("-t 50000" "-t 20000 -all_dispa 101")
for i in "${!runs[@]}"; do
  echo "== valgrind: demo fab through the runner, ${runs[$i]}"
  mkdir -p "$work/$i"
  # shellcheck disable=SC2086  # the options are split on purpose
  (cd "$work/$i" && valgrind --quiet --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite "$root/build/default/bin/tavrin" --demo ${runs[$i]} \
      >run.txt 2>valgrind.txt) || {
    echo "valgrind found errors (or the run failed):"
    grep -v '^status ' "$work/$i/valgrind.txt" | tail -60
    exit 1
  }
  echo "   clean"
done

echo "== normal and sanitizer builds agree"
bash scripts/compare-builds.sh

echo "== fuzz targets, ${FUZZ_SECONDS:-20} s each"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
