#!/bin/bash
# The example suite from a fresh machine: the missing Debian packages, the
# build, an install into build-example/install (or $TESSALY_EXAMPLE_INSTALL),
# the demo site on a free port of 127.0.0.1, and the suite in headless
# Chromium through the installed launcher. The site is stopped on every path;
# the exit status is the run's.
# Arguments go to the launcher; without any, the tests tagged "broken" are
# left out (-t @broken). `bash tools/example.sh -t broken` runs the failing one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
install=${TESSALY_EXAMPLE_INSTALL:-$root/build-example/install}
TESSALY_BUILD_DIR=${TESSALY_BUILD_DIR:-$root/build} "$root/tools/build.sh" "$install"
# The example trigger joins the install's extensions.
cp "$root"/examples/extensions/*.py "$install/extensions/"

site_out=$(mktemp)
site_pid=
stop_site() {
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -f "$site_out"
}
trap stop_site EXIT
/usr/bin/python3.11 "$root/examples/site/server.py" > "$site_out" &
site_pid=$!
base=
for _ in $(seq 100); do
  base=$(head -n 1 "$site_out")
  [ -n "$base" ] && break
  kill -0 "$site_pid" 2>/dev/null || { echo "the demo site did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$base" ] || { echo "the demo site did not start" >&2; exit 1; }
echo "demo site: $base"

[ $# -eq 0 ] && set -- -t @broken
status=0
"$install/launcher" "$root/examples/tests" --headless -P "BASE_URL=$base" "$@" || status=$?
exit $status
