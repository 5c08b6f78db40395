#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs each for a fixed time.
#
#   scripts/fuzz.sh [seconds] [target ...]
#
# seconds defaults to 60 per target; targets default to all (command_line,
# toolset_file, run_sheet, lot_start_list, lot_start_random, transport_matrix,
# operators_file, cost_file). Each target first replays its fixed findings in
# fuzz/regressions/<target>/, then fuzzes from its seeds in fuzz/corpus/<target>/
# plus what earlier runs found (build/fuzz/corpus/<target>/, never committed).
# A finding is written to build/fuzz/artifacts/<target>/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)  # the targets work in a scratch folder of their own: absolute paths only

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(command_line toolset_file run_sheet lot_start_list lot_start_random
           transport_matrix operators_file cost_file)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target tavrin_fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  binary=$root/build/fuzz/bin/fuzz_$target
  work=$root/build/fuzz/corpus/$target
  artifacts=$root/build/fuzz/artifacts/$target
  mkdir -p "$work" "$artifacts"
  common=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3
          -artifact_prefix="$artifacts/")

  regressions=("$root"/fuzz/regressions/$target/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} fixed findings"
    if ! "$binary" "${common[@]}" "${regressions[@]}" >"$artifacts/regressions.log" 2>&1; then
      echo "   FAILED, see $artifacts/regressions.log"
      failed+=("$target")
      continue
    fi
  fi

  echo "== $target: fuzzing for $seconds s"
  if "$binary" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$work" "$root/fuzz/corpus/$target" >"$artifacts/fuzz.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$artifacts/fuzz.log" | sed 's/^/   /' || true
  else
    echo "   FINDING, see $artifacts/fuzz.log"
    grep -E 'ERROR|runtime error|Test unit written' "$artifacts/fuzz.log" | head -5 | sed 's/^/   /'
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: no findings"
