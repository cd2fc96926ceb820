#!/bin/bash
# Configures and builds; then installs into the folder given as $1.
# TESSALY_BUILD_DIR picks the build folder, TESSALY_MODULES a subset of modules,
# TESSALY_JOBS the number of compile jobs (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSALY_BUILD_DIR:-$root/build}
mkdir -p "$build"
cmake -S "$root" -B "$build" -DTESSALY_PYTHON=/usr/bin/python3.11 \
      -DTESSALY_MODULES="${TESSALY_MODULES:-all}" > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"${TESSALY_JOBS:-$(nproc)}"
if [ $# -ge 1 ]; then
  cmake --install "$build" --prefix "$1" > /dev/null
  # The modules that exist only for the test suites.
  cmake --install "$build" --prefix "$1" --component tests > /dev/null
fi
