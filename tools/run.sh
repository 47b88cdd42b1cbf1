#!/usr/bin/env bash
# Installs what is missing, builds Daymark and starts it. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh"
bash "$root/tools/build.sh" daymark_programs
exec "${DAYMARK_BUILD_DIR:-$root/build}/bin/daymark" "$@"
