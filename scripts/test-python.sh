#!/usr/bin/env bash
# Runs the tests of the Python package (python/) with Debian's Python against the default
# build: the engine, plug-in and runner in build/default/bin, or the folder TAVRIN_HOME names.
# Arguments go to pytest (e.g. -k report). The tests' files, among them the screenshots of the
# demo's report and of a sweep's, stay in build/default/python-tests.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's python3, whose site packages hold pandas, matplotlib and pytest, before any other.
export PATH="/usr/bin:$PATH"
export TAVRIN_HOME="${TAVRIN_HOME:-$PWD/build/default/bin}"
for f in libtavrin.so libbrevandil.so tavrin; do
  if [ ! -f "$TAVRIN_HOME/$f" ]; then
    echo "test-python.sh: $TAVRIN_HOME/$f is missing: build the default preset first" >&2
    exit 1
  fi
done
export PYTHONPATH="$PWD/python${PYTHONPATH:+:$PYTHONPATH}"
basetemp="$PWD/build/default/python-tests"
mkdir -p "$(dirname "$basetemp")"
/usr/bin/python3 -m pytest -q -p no:cacheprovider --basetemp="$basetemp" python/tests "$@"
