#!/usr/bin/env bash
# Builds and tests both presets: the normal build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in default asan; do
  # Everything on, also where scripts/demo.sh configured the runner alone (the
  # sanitizer preset builds no benchmarks).
  bench=ON
  [ "$preset" = asan ] && bench=OFF
  cmake --preset "$preset" -DTAVRIN_BUILD_TESTS=ON \
      -DTAVRIN_BUILD_FRONTEND=ON -DTAVRIN_BUILD_BENCH=$bench >/dev/null
  cmake --build --preset "$preset"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset"
done
