#!/bin/bash
# Configures and builds; then installs into the folder given as $1.
# TESSALY_BUILD_DIR picks the build folder, TESSALY_MODULES a subset of modules,
# TESSALY_JOBS the number of compile jobs (default: the number of cores),
# TESSALY_UNITY=OFF compiles file by file (a quick loop on one source),
# TESSALY_WERROR=ON makes warnings errors (the default where CI=true).
# The install is stripped (it is what the suites run; the build folder keeps
# the debug information); TESSALY_STRIP=0 installs with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSALY_BUILD_DIR:-$root/build}
if [ "${CI:-}" = true ]; then werror=ON; else werror=OFF; fi
mkdir -p "$build"
cmake -S "$root" -B "$build" -DTESSALY_PYTHON=/usr/bin/python3.11 \
      -DTESSALY_MODULES="${TESSALY_MODULES:-all}" \
      -DTESSALY_UNITY="${TESSALY_UNITY:-ON}" \
      -DTESSALY_WERROR="${TESSALY_WERROR:-$werror}" > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"${TESSALY_JOBS:-$(nproc)}"
if [ $# -ge 1 ]; then
  strip=--strip
  [ "${TESSALY_STRIP:-1}" = 0 ] && strip=
  cmake --install "$build" --prefix "$1" $strip > /dev/null
  # The modules that exist only for the test suites.
  cmake --install "$build" --prefix "$1" --component tests $strip > /dev/null
fi
