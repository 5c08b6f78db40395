#!/usr/bin/env bash
# The checks CI runs after the test suites (scripts/test.sh has built the
# default and asan presets):
#   1. a short simulation of the demo fab through the runner under valgrind
#      memcheck: no errors, no definite leaks;
#   2. the normal and the sanitizer build give the same output files;
#   3. a short run of every fuzz target (FUZZ_SECONDS each, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

echo "== valgrind: demo fab through the runner"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && valgrind --quiet --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite "$root/build/default/bin/tavrin" --demo -t 50000 \
    >run.txt 2>valgrind.txt) || {
  echo "valgrind found errors (or the run failed):"
  tail -60 "$work/valgrind.txt"
  exit 1
}
echo "   clean"

echo "== normal and sanitizer builds agree"
bash scripts/compare-builds.sh

echo "== fuzz targets, ${FUZZ_SECONDS:-20} s each"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
