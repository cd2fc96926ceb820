#!/bin/bash
# Builds the modules for Debian's debug interpreter (python3.11-dbg), which
# asserts on reference-count and error-state mistakes the release interpreter
# lets pass, and runs every test that starts no browser under it. Extra
# arguments replace that selection (pytest arguments).
# TESSALY_DBG_BUILD_DIR picks the build folder (default: build-dbg).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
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
  # Every test that starts no browser (the `browser` marker, set by
  # tests/conftest.py), in four workers (pytest-xdist): the debug interpreter
  # runs several times slower. The registry race test builds 1,500 tests
  # against a cut switch interval, minutes here; it checks threads, not the
  # C API, and the release run has it.
  suites=(tests -m "not browser"
          --deselect tests/grammel/test_grammel_model.py::test_a_test_joins_the_registry_once_built
          -n "${TESSALY_TEST_WORKERS:-4}" -q)
fi
cd "$root"
export PYTHONPYCACHEPREFIX="$work/pycache"
TESSALY_HOME="$work/i" TMPDIR="$work/tmp" "$python" -m pytest -p no:cacheprovider "${suites[@]}"
