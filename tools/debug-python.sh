#!/bin/bash
# Builds the modules for Debian's debug interpreter (python3.11-dbg), which
# asserts on reference-count and error-state mistakes the release interpreter
# lets pass, and runs the suites that drive the C++ directly under it (no
# browser). Extra arguments replace that list of suites (pytest arguments).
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
  # Four workers (pytest-xdist): the debug interpreter runs several times
  # slower. The registry race test builds 1,500 tests against a cut switch
  # interval, minutes here; it checks threads, not the C API, and the release
  # run has it.
  suites=(tests/test_common.py tests/test_common_kit.py tests/test_errors.py
          tests/test_addresses.py tests/test_hostile_objects.py tests/test_module_lifetime.py
          tests/toolkin tests/parameter tests/quillet tests/hostrel tests/grammel tests/trigger
          tests/browsers/test_browsers_module.py tests/browsers/test_browsers_waits.py
          tests/browsers/test_selector_edge_texts.py
          tests/dsl/test_collections_affixes.py tests/dsl/test_collections_commands.py
          tests/dsl/test_collections_compute.py tests/dsl/test_collections_equality.py
          tests/dsl/test_collections_frame.py tests/dsl/test_collections_membership.py
          tests/dsl/test_collections_patterns.py tests/dsl/test_collections_shifts.py
          tests/dsl/test_dsl_module.py tests/dsl/test_elements_forms.py
          tests/engine/test_engine_frame.py tests/engine/test_engine_record.py
          tests/engine/test_engine_reporter.py tests/engine/test_run_walks.py
          tests/navicor/test_browser_registry.py tests/navicor/test_install.py
          tests/navicor/test_installed.py
          tests/report/test_console_buffering.py tests/report/test_console_lines.py
          tests/report/test_report_registry.py
          --deselect tests/grammel/test_grammel_model.py::test_a_test_joins_the_registry_once_built
          -n 4 -q)
fi
cd "$root"
export PYTHONPYCACHEPREFIX="$work/pycache"
# The workers must collect the same test ids, and a set in a parameter is
# named in its hash order.
export PYTHONHASHSEED=${PYTHONHASHSEED:-0}
TESSALY_HOME="$work/i" TMPDIR="$work/tmp" "$python" -m pytest -p no:cacheprovider "${suites[@]}"
