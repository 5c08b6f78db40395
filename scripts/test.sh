#!/usr/bin/env bash
# Builds and tests both presets: the normal build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
# The desktop tests run offscreen and again on a virtual X server.
for tool in xvfb-run openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh" >&2; exit 1; }
done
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
