#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Daymark need.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-translations-l10n libgl-dev
  libsqlcipher-dev sqlcipher zlib1g-dev libzip-dev mdbtools-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libxcb1-dev
  xvfb xauth fonts-noto-cjk
  libssl-dev
)
# Node.js with npm for the cross-check below, unless some npm is there
# already (a Node.js from elsewhere carries its own and conflicts with
# Debian's npm package).
if ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The independent reader of Jet files that cross-checks the test writer
# (tests/legacy/crosscheck, version pinned by its lock file). Without it
# the cross-check tests skip.
crosscheck="$(cd "$(dirname "$0")/.." && pwd)/tests/legacy/crosscheck"
if [ ! -d "$crosscheck/node_modules/mdb-reader" ] && command -v npm >/dev/null; then
  npm ci --prefix "$crosscheck" --no-audit --no-fund --silent || echo "warning: mdb-reader not installed; the cross-check tests will skip" >&2
fi
