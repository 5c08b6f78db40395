#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tavrin: the
# compiler and build tools, GoogleTest, Qt 6, clang for the fuzz targets and
# valgrind. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(build-essential cmake ninja-build googletest libgtest-dev
          qt6-base-dev qt6-charts-dev libgl-dev clang libclang-rt-14-dev valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
