#!/bin/bash
# Builds the modules for Debian's debug interpreter (python3.11-dbg), which
# asserts on reference-count and error-state mistakes the release interpreter
# lets pass, and runs the suites that drive the C++ directly under it (no
# browser). Extra arguments replace that list of suites (pytest arguments).
# TESSALY_DBG_BUILD_DIR picks the build folder (default: build-dbg).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3.11d
if [ ! -x "$python" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y python3.11-dbg
fi
build=${TESSALY_DBG_BUILD_DIR:-$root/build-dbg}
work=$(mktemp -d /tmp/tsd.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$build" "$work/tmp"
cmake -S "$root" -B "$build" -DTESSALY_PYTHON="$python" -DTESSALY_MODULES=all \
      -DTESSALY_UNITY="${TESSALY_UNITY:-ON}" -DTESSALY_WERROR=OFF > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"${TESSALY_JOBS:-$(nproc)}"
cmake --install "$build" --prefix "$work/i" > /dev/null
cmake --install "$build" --prefix "$work/i" --component tests > /dev/null
suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then
  suites=(tests/test_common.py tests/test_common_kit.py tests/test_errors.py
          tests/test_addresses.py tests/test_module_lifetime.py tests/toolkin tests/parameter
          tests/quillet tests/hostrel tests/grammel tests/trigger -q)
fi
cd "$root"
export PYTHONPYCACHEPREFIX="$work/pycache"
TESSALY_HOME="$work/i" TMPDIR="$work/tmp" "$python" -m pytest -p no:cacheprovider "${suites[@]}"
