#!/usr/bin/env bash
# From a fresh clone to results: installs the compiler and build tools when they
# are missing, builds the engine, plug-in and runner (nothing that needs Qt or
# GoogleTest) and runs the bundled demo fab. The results land in ./out of the
# source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh runner
# Only what the demo runs: the test suite, the desktop program and the benchmarks
# are switched off here and back on by scripts/test.sh.
cmake --preset default -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_FRONTEND=OFF \
    -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default --target tavrin_cli brevandil
build/default/bin/tavrin --demo
