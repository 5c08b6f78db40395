#!/usr/bin/env bash
# From a fresh clone to results: installs what is missing, builds Tavrin and runs
# the bundled demo fab. The results land in ./out of the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tavrin_cli
build/default/bin/tavrin --demo
