#!/usr/bin/env bash
# Configures and builds Daymark. Arguments name the targets (default: all).
#  - the normal build (default): GCC, RelWithDebInfo, into build/ — what users
#    run (tools/run.sh);
#  - DAYMARK_BUILD_KIND=sanitize: clang with AddressSanitizer and
#    UndefinedBehaviorSanitizer, optimised a little, with the libFuzzer
#    targets, into build-asan/ — what the tests and the fuzzers run in.
# DAYMARK_BUILD_DIR, DAYMARK_BUILD_TYPE, DAYMARK_CMAKE_ARGS and DAYMARK_JOBS
# (parallel jobs, default: the cores) change that.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
case "${DAYMARK_BUILD_KIND:-normal}" in
  normal)
    build_dir="${DAYMARK_BUILD_DIR:-$root/build}"
    config=(-DCMAKE_BUILD_TYPE="${DAYMARK_BUILD_TYPE:-RelWithDebInfo}") ;;
  sanitize)
    build_dir="${DAYMARK_BUILD_DIR:-$root/build-asan}"
    config=(-DCMAKE_BUILD_TYPE="${DAYMARK_BUILD_TYPE:-Debug}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DDAYMARK_FUZZ=ON) ;;
  *) echo "DAYMARK_BUILD_KIND is normal or sanitize" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
cmake -S "$root" -B "$build_dir" -G Ninja "${config[@]}" ${DAYMARK_CMAKE_ARGS:-} >/dev/null
# A header that gained Q_OBJECT or newly joined a globbed library is not
# seen by AUTOMOC in an existing build folder until its stamp goes; the scan
# rewrites only what changed, so nothing rebuilds needlessly.
find "$build_dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "${DAYMARK_JOBS:-$(nproc)}" "${targets[@]}"
