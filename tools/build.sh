#!/usr/bin/env bash
# Configures and builds Daymark into build/ (Release with debug info by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${DAYMARK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${DAYMARK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
