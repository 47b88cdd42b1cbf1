#!/usr/bin/env bash
# Installs what is missing, then:
#  1. builds what users run with GCC (build/: the program, the server, the
#     tools) and runs test_program there, which starts the real program,
#     opens every workspace and ends it;
#  2. builds everything with clang, AddressSanitizer and
#     UndefinedBehaviorSanitizer (build-asan/: the libraries, every test, the
#     benchmarks, the fuzz targets) and runs every CTest test there;
#  3. runs every fuzz target of that build for a bounded time.
# A failing test, a sanitizer finding or a fuzzer finding fails the command.
# At the end one line per stage gives its seconds.
# DAYMARK_SKIP_FUZZ=1 leaves the fuzzing out; DAYMARK_FUZZ_TIME sets its
# seconds per target (default 30).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

stages=()
started=$SECONDS
scratch=""
report() {
  local status=$?
  [ -z "$scratch" ] || rm -rf "$scratch"
  echo
  echo "== stage times (seconds)"
  for line in "${stages[@]}"; do echo "$line"; done
  echo "total $((SECONDS - started))"
  exit "$status"
}
trap report EXIT
# stage NAME COMMAND...: runs the command and keeps its time.
stage() {
  local name=$1 begin=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    stages+=("$(printf '%-28s %6d' "$name" $((SECONDS - begin)))")
  else
    local status=$?
    stages+=("$(printf '%-28s %6d  FAILED' "$name" $((SECONDS - begin)))")
    return "$status"
  fi
}

# The tests' scratch folders live in memory where there is a memory file
# system: every save syncs its file.
scratch="$(mktemp -d /dev/shm/daymark-test.XXXXXX 2>/dev/null || mktemp -d)"
# Shared like /tmp: the permission tests run parts of themselves as an
# unprivileged user, who must reach their files below it.
chmod 1777 "$scratch"
export TMPDIR="$scratch"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:quarantine_size_mb=32}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

normal_dir="${DAYMARK_BUILD_DIR:-$root/build}"
asan_dir="${DAYMARK_ASAN_BUILD_DIR:-$root/build-asan}"

stage "install check" bash "$root/tools/deps.sh"
stage "build (GCC)" env DAYMARK_BUILD_DIR="$normal_dir" bash "$root/tools/build.sh" daymark_programs test_program
stage "program test (GCC)" bash -c "cd '$normal_dir' && ctest --output-on-failure -R '^test_program\$' --timeout 600"
stage "build (sanitizers)" env DAYMARK_BUILD_KIND=sanitize DAYMARK_BUILD_DIR="$asan_dir" bash "$root/tools/build.sh"
stage "tests (sanitizers)" bash -c "cd '$asan_dir' && ctest --output-on-failure --parallel $(nproc) --timeout 600"
if [ "${DAYMARK_SKIP_FUZZ:-0}" != 1 ]; then
  stage "fuzzing" env DAYMARK_FUZZ_TIME="${DAYMARK_FUZZ_TIME:-30}" DAYMARK_BUILD_DIR="$asan_dir" \
    DAYMARK_SKIP_DEPS=1 bash "$root/tools/fuzz.sh"
fi
