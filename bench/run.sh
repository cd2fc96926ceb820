#!/bin/bash
# Builds and installs into a temporary folder (or takes the install in
# TESSALY_HOME), then runs every benchmark; extra arguments name the scripts
# to run (for example: bash bench/run.sh wait_check.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${TESSALY_HOME:-}" ]; then
  work=$(mktemp -d /tmp/tsl.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  "$root/tools/build.sh" "$work/i" > /dev/null
  export TESSALY_HOME="$work/i"
fi
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(build_tests.py wait_check.py run_list.py memory.py startup.py element_lists.py)
cd "$root/bench"
for s in "${scripts[@]}"; do
  /usr/bin/python3.11 "$s"
  echo
done
