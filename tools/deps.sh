#!/bin/bash
# Installs the Debian packages the build and the tests need, when missing, and
# the Selenium Grid server the remote-session tests run against.
set -euo pipefail
packages=(cmake make g++ python3-dev python3-venv pybind11-dev libgtest-dev
          python3-pytest python3-pytest-xdist python3-selenium python3-requests python3-urllib3
          chromium chromium-driver openjdk-17-jre-headless strace)
# A Node.js that brings its own npm (as NodeSource's does) conflicts with
# Debian's npm package: that one is only installed when there is no npm.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Selenium Grid 4 standalone: the jar ships inside the npm package. Its install
# script would fetch the jar again from outside, so scripts are not run. It
# goes to a cache folder outside the source tree, where tests/support/grid.py
# looks for it.
grid_version=4.20.0
grid_dir=${TESSALY_GRID_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/grid}
grid_jar="$grid_dir/node_modules/@nightwatch/selenium-server/lib/selenium-server-$grid_version.jar"
if [ ! -f "$grid_jar" ]; then
  echo "installing: @nightwatch/selenium-server@$grid_version into $grid_dir"
  mkdir -p "$grid_dir"
  # Without the Grid only its tests are skipped; the rest still runs.
  if ! npm install --ignore-scripts --no-audit --no-fund --prefix "$grid_dir" \
       "@nightwatch/selenium-server@$grid_version" >/dev/null || [ ! -f "$grid_jar" ]; then
    echo "warning: no Selenium Grid jar at $grid_jar; its tests are skipped" >&2
  fi
fi
