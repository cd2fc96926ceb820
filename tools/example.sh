#!/bin/bash
# The example suite from a fresh machine: the missing Debian packages, the
# build, an install into build-example/install (or $TESSALY_EXAMPLE_INSTALL),
# then examples/run.sh: the demo site on 127.0.0.1 and the suite in headless
# Chromium through the installed launcher. Arguments go to the launcher
# (`bash tools/example.sh -t broken` runs the test that fails on purpose).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
install=${TESSALY_EXAMPLE_INSTALL:-$root/build-example/install}
"$root/tools/build.sh" "$install"
exec bash "$root/examples/run.sh" "$install" "$@"
