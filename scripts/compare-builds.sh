#!/usr/bin/env bash
# The normal and the sanitizer build must simulate alike: runs the demo fab
# with build/default/bin/tavrin and build/asan/bin/tavrin (both built
# beforehand, e.g. by scripts/test.sh) and compares every output file (not the
# console log), with the clock texts (local dates and times, elapsed seconds) masked.
#
#   scripts/compare-builds.sh [minutes]     (default 131400, a quarter year)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
minutes=${1:-131400}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mask() {
  sed -E -e 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<local time>/g' \
         -e 's/(Simulation time: *)[0-9.]+( sec)/\1<seconds>\2/' "$1"
}

for build in default asan; do
  mkdir -p "$work/$build"
  (cd "$work/$build" && "$root/build/$build/bin/tavrin" --demo -t "$minutes" >run.txt 2>&1) || {
    echo "compare-builds: the $build build's demo run failed:"
    tail -20 "$work/$build/run.txt"
    exit 1
  }
done

status=0
count=0
for file in "$work"/default/out/*; do
  name=$(basename "$file")
  # The log names the build (its date and time) and the folders: not a result.
  [ "$name" = console.log ] && continue
  other="$work/asan/out/$name"
  count=$((count + 1))
  if [ ! -f "$other" ]; then
    echo "compare-builds: $name missing from the asan build's output"
    status=1
  elif ! diff -u <(mask "$file") <(mask "$other") >"$work/$name.diff"; then
    echo "compare-builds: $name differs between the builds:"
    head -20 "$work/$name.diff"
    status=1
  fi
done
if [ "$(ls "$work/asan/out" | grep -cv '^console.log$')" -ne "$count" ]; then
  echo "compare-builds: the builds wrote different sets of files"
  status=1
fi
[ "$count" -gt 0 ] || { echo "compare-builds: no output files"; exit 1; }
[ $status -eq 0 ] && echo "compare-builds: $count output files identical (clock texts aside)"
exit $status
