#!/bin/bash
# Runs the example suite with an installed launcher: examples/run.sh INSTALL
# [launcher switches]. Puts the example trigger into the install's extensions,
# starts the demo site on a free port of 127.0.0.1, runs the suite in headless
# Chromium with BASE_URL set to the site and stops the site on every path; the
# exit status is the run's. Without switches the tests tagged "broken" are left
# out (-t @broken); `-t broken` runs the one that fails on purpose.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
install=$(cd "${1:?usage: examples/run.sh INSTALL [launcher switches]}" && pwd)
shift
cp "$here"/extensions/*.py "$install/extensions/"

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
/usr/bin/python3.11 "$here/site/server.py" > "$site_out" &
site_pid=$!
base=
for _ in $(seq 100); do
  base=$(head -n 1 "$site_out")
  [ -n "$base" ] && break
  kill -0 "$site_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$base" ] || { echo "examples: the demo site did not start" >&2; exit 1; }
echo "demo site: $base"

[ $# -eq 0 ] && set -- -t @broken
status=0
"$install/launcher" "$here/tests" --headless -P "BASE_URL=$base" "$@" || status=$?
exit $status
