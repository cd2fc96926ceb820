#!/bin/bash
# Everything from a fresh machine to a test verdict: packages, build, a fresh
# install into a temporary folder, the C++ tests and the pytest suites.
# Extra arguments go to pytest (for example a single suite: tests/test_launcher.py).
# The suites run in pytest-xdist workers, as many as the machine has cores, at
# most 8 (each runs browsers of its own); TESSALY_TEST_WORKERS=N picks the
# number, and TESSALY_TEST_WORKERS=0 runs them serially in one process.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
# A short temporary folder: Chromium's socket paths must stay short.
work=$(mktemp -d /tmp/tsl.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/tmp"
"$root/tools/build.sh" "$work/i"
build=${TESSALY_BUILD_DIR:-$root/build}
if [ -z "${TESSALY_SKIP_CTEST:-}" ]; then
  (cd "$build" && ctest --output-on-failure)
fi
cd "$root"
# Bytecode goes to the temporary folder, never next to the sources or the
# system's modules; so it can be written even where PYTHONDONTWRITEBYTECODE is
# set, and each interpreter a test launches reuses what the first compiled.
export PYTHONPYCACHEPREFIX="$work/pycache"
unset PYTHONDONTWRITEBYTECODE
workers=${TESSALY_TEST_WORKERS:-$(nproc)}
if [ -z "${TESSALY_TEST_WORKERS:-}" ] && [ "$workers" -gt 8 ]; then workers=8; fi
TESSALY_HOME="$work/i" TMPDIR="$work/tmp" /usr/bin/python3.11 -m pytest -p no:cacheprovider \
  -n "$workers" "$@"
