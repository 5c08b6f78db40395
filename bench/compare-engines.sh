#!/usr/bin/env bash
# Speed work must not change a result: runs the same cases with the runner of
# two build folders (each holding tavrin, libtavrin.so and libbrevandil.so, e.g.
# a copy of build/default/bin made before a change, and build/default/bin) and
# compares every file each run writes, the console log and the runner's output
# included, with the clock texts and the run's own folder masked.
#
#   bench/compare-engines.sh BEFORE_DIR AFTER_DIR [case-pattern]
#
# The cases: the demo fab with its options and under other rules, the
# plug-in's rules, random durations, -p1, caps, yields and traces; the golden and
# the overloaded fixtures of tests/determinism; generated fabs (medium, large
# and overloaded, written by AFTER_DIR's genfab). Exit status 1 when a file
# differs or is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
before=$(cd "${1:?usage: compare-engines.sh BEFORE_DIR AFTER_DIR [case-pattern]}" && pwd)
after=$(cd "${2:?usage: compare-engines.sh BEFORE_DIR AFTER_DIR [case-pattern]}" && pwd)
pattern=${3:-.}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$after/genfab" --out "$work/medium" --toolsets 100 --machines 300 --processes 3 --steps 300 >/dev/null
"$after/genfab" --out "$work/large" --toolsets 128 --machines 1500 --processes 6 --steps 600 >/dev/null
"$after/genfab" --out "$work/overload" --toolsets 100 --machines 300 --processes 3 --steps 300 \
    --interval 1 --minutes 30000 >/dev/null

demo=$root/examples/demo
fixtures=$root/tests/determinism/fixtures
medium=$work/medium
large=$work/large
overload=$work/overload
# name|model folder|engine options
cases=(
  "demo|$demo|-in_strt lot_sequence.strt -t 525600 -use 43200 -set_rand 4711 -op -cost -trace 2 -batch_wait 240 -lot_y 99 -waf_y 99"
  "demo_cr_p1|$demo|-in_strt lot_sequence.strt -t 200000 -set_rand 7 -all_cr -op -p1 -batch_wait 240 -trace"
  "demo_random|$demo|-in_strt random_starts.strt -t 200000 -set_rand 3 -exp_dur -rand_unl 10 -ga_mtbf 2 -ga_mttr 3 -cont_out"
  "demo_plugin_101|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 101"
  "demo_plugin_102|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 102"
  "demo_plugin_103|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 103"
  "demo_plugin_111|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 111"
  "demo_dispa_2|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 2"
  "demo_dispa_4|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 4"
  "demo_dispa_5|$demo|-in_strt lot_sequence.strt -t 100000 -set_rand 5 -all_dispa 5"
  "demo_caps|$demo|-in_strt lot_sequence.strt -t 150000 -set_rand 9 -wip 40 -buf 3 5 -lot_y 90 -waf_y 95 -rand_dur 20"
  "golden|$fixtures/golden_fab|-in_strt lot_sequence.strt -t 100000 -set_rand 1 -trace"
  "golden_p1|$fixtures/golden_fab|-in_strt lot_sequence.strt -t 100000 -set_rand 2 -p1 -exp_dur -rand_unl 5"
  "overload_fixture_cr|$fixtures/overload_fab|-in_strt lot_prio.strt -t 8000 -set_rand 1 -all_cr -p1"
  "overload_fixture|$fixtures/overload_fab|-in_strt lot_sequence.strt -t 8000 -set_rand 1 -batch_wait 120 -exp_dur"
  "medium|$medium|-in_strt lot_sequence.strt -t 525600 -set_rand 1"
  "medium_random|$medium|-in_strt lot_sequence.strt -t 300000 -set_rand 2 -exp_dur -rand_unl 5 -trace"
  "medium_sptf|$medium|-in_strt lot_sequence.strt -t 200000 -set_rand 2 -all_sptf"
  "medium_odd|$medium|-in_strt lot_sequence.strt -t 200000 -set_rand 2 -all_odd"
  "medium_edd_p1|$medium|-in_strt lot_sequence.strt -t 200000 -set_rand 2 -all_edd -p1"
  "medium_wspt|$medium|-in_strt lot_sequence.strt -t 200000 -set_rand 2 -all_wspt"
  "medium_cr|$medium|-in_strt lot_sequence.strt -t 200000 -set_rand 2 -all_cr -exp_dur"
  "large|$large|-in_strt lot_sequence.strt -t 150000 -set_rand 1"
  "large_random|$large|-in_strt lot_sequence.strt -t 100000 -set_rand 3 -exp_dur -rand_unl 5"
  "overload|$overload|-in_strt lot_sequence.strt -t 30000 -set_rand 2 -trace 2"
  "overload_cr_p1|$overload|-in_strt lot_sequence.strt -t 20000 -set_rand 2 -p1 -all_cr"
)

# Local dates and times, the measured seconds and the run's own folder differ
# between two runs of one engine, and the build time in the console log's
# header between two builds of it; nothing else may.
mask() {
  sed -E -e 's#'"$work"'/runs/[^/]+/(before|after)#<run folder>#g' \
         -e 's/(Version [^ ]+ +--- +)[A-Z][a-z]{2} +[0-9]+ [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}/\1<build time>/' \
         -e 's/[A-Z][a-z]{2} [A-Z][a-z]{2} +[0-9]+ [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<local time>/g' \
         -e '/Simulation time:|[0-9]+\.[0-9]+ seconds|[Ee]lapsed/d' "$1"
}

run_case() {
  local name=$1 model=$2 options=$3 side dir bin
  for side in before after; do
    bin=$before
    [ "$side" = after ] && bin=$after
    dir=$work/runs/$name/$side
    mkdir -p "$dir"
    # shellcheck disable=SC2086  # the options are words
    (cd "$dir" && "$bin/tavrin" --in-dir "$model" --out-dir "$dir" $options -out run \
        >stdout.txt 2>stderr.txt; echo $? >status.txt)
  done
  local differ=""
  for file in "$work/runs/$name/before"/*; do
    file=$(basename "$file")
    if [ ! -f "$work/runs/$name/after/$file" ]; then
      differ="$differ $file(missing)"
    elif ! cmp -s <(mask "$work/runs/$name/before/$file") <(mask "$work/runs/$name/after/$file"); then
      differ="$differ $file"
    fi
  done
  if [ -n "$differ" ]; then
    echo "DIFFERENT $name:$differ"
  else
    echo "same      $name ($(find "$work/runs/$name/before" -type f | wc -l) files)"
  fi
}

jobs_at_once=$(nproc)
for entry in "${cases[@]}"; do
  IFS='|' read -r name model options <<<"$entry"
  [[ $name =~ $pattern ]] || continue
  run_case "$name" "$model" "$options" >"$work/$name.result" &
  while [ "$(jobs -r | wc -l)" -ge "$jobs_at_once" ]; do sleep 0.2; done
done
wait
cat "$work"/*.result
! grep -q '^DIFFERENT' "$work"/*.result
