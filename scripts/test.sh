#!/usr/bin/env bash
# Builds and tests both presets: the normal build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
for preset in default asan; do
  cmake --preset "$preset" -DTAVRIN_WERROR=$werror >/dev/null
  cmake --build --preset "$preset"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset"
done
