#!/usr/bin/env bash
# Configures and builds Daymark into build/ (Release with debug info by default).
# DAYMARK_BUILD_DIR, DAYMARK_BUILD_TYPE and DAYMARK_CMAKE_ARGS change that.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${DAYMARK_BUILD_DIR:-$root/build}"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${DAYMARK_BUILD_TYPE:-RelWithDebInfo}" ${DAYMARK_CMAKE_ARGS:-} >/dev/null
# A header that gained Q_OBJECT or newly joined a globbed library is not
# seen by AUTOMOC in an existing build folder until its stamp goes; the scan
# rewrites only what changed, so nothing rebuilds needlessly.
find "$build_dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build_dir" --parallel "$(nproc)"
