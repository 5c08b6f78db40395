#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build Tavrin.
#
#   scripts/install-deps.sh          everything the tests need: the compiler and build
#                                    tools, GoogleTest, Qt 6 (with the OpenGL module that
#                                    Qt Charts depends on), clang for the fuzz targets,
#                                    clang-format for the format check,
#                                    valgrind, for the Python package pandas,
#                                    matplotlib, pytest, venv and pip (its install test)
#                                    and chromium (its report test), Slurm with munge
#                                    and procps for the cluster tests
#                                    (scripts/slurm-cluster.sh), and
#                                    a virtual X server with a window manager for the
#                                    desktop tests on X (xvfb, xauth, openbox, x11-utils)
#   scripts/install-deps.sh runner   only what the engine, plug-in and runner need:
#                                    the compiler, CMake and Ninja
#
# Needs root (or sudo) only when something is missing.
set -euo pipefail

runner_packages=(build-essential cmake ninja-build)
test_packages=(googletest libgtest-dev
               qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
               clang libclang-rt-14-dev clang-format valgrind
               python3-pandas python3-matplotlib python3-pytest python3-venv python3-pip
               chromium slurm-wlm munge
               procps xvfb xauth openbox x11-utils)

case "${1:-all}" in
  runner) packages=("${runner_packages[@]}") ;;
  all) packages=("${runner_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [runner|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  # A package that was installed and then removed still has a status entry.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
