#!/usr/bin/env bash
# Installs what is missing, builds Daymark with its tests and runs every test
# with CTest: once in the normal build (build/), once built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). A test that
# fails or a sanitizer finding in either makes the command fail.
# DAYMARK_SKIP_SANITIZE=1 skips the sanitizer build, DAYMARK_SKIP_FUZZ=1 the
# bounded fuzzing runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh"

build_dir="${DAYMARK_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

if [ "${DAYMARK_SKIP_SANITIZE:-0}" != 1 ]; then
  asan_dir="${DAYMARK_ASAN_BUILD_DIR:-$root/build-asan}"
  DAYMARK_BUILD_DIR="$asan_dir" DAYMARK_BUILD_TYPE=Debug DAYMARK_CMAKE_ARGS="-DDAYMARK_SANITIZE=ON" \
    bash "$root/tools/build.sh"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  (cd "$asan_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
fi

# Every reader of outside input is fuzzed for a bounded time (clang,
# libFuzzer); DAYMARK_SKIP_FUZZ=1 leaves this out.
if [ "${DAYMARK_SKIP_FUZZ:-0}" != 1 ]; then
  DAYMARK_FUZZ_TIME="${DAYMARK_FUZZ_TIME:-30}" bash "$root/tools/fuzz.sh"
fi
