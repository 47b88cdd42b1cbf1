#!/usr/bin/env bash
# Installs what is missing, then:
#  1. builds what users run with GCC (build/: the program, the server, the
#     tools) and the programs of the kill tests, runs test_program there,
#     which starts the real program, opens every workspace and ends it, and
#     runs the kill tests (label kill: child processes killed at random
#     moments of a write) with most of their rounds, where a round is cheap;
#  2. builds everything with clang, AddressSanitizer and
#     UndefinedBehaviorSanitizer (build-asan/: the libraries, every test, the
#     benchmarks, the fuzz targets) and runs every CTest test there (the kill
#     tests with a few rounds);
#  3. runs every fuzz target of that build for a bounded time.
# A failing test, a sanitizer finding or a fuzzer finding fails the command.
# After each test stage the ten slowest parts are listed with their
# seconds; at the end one line per stage gives its seconds.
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

# ctest_parts DIR LOG ARGS...: runs CTest in DIR with its output also in
# LOG, then lists the ten slowest parts. A part's own time-out is the
# build's DAYMARK_TEST_TIMEOUT (30 minutes): only a hang reaches it.
ctest_parts() {
  local dir=$1 log=$2 status=0
  shift 2
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
  echo "== slowest parts (seconds)"
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" |
    sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -10 |
    awk '{ printf "%8.1f  %s\n", $1, $2 }'
  return "$status"
}

stage "install check" bash "$root/tools/deps.sh"
stage "build (GCC)" env DAYMARK_BUILD_DIR="$normal_dir" bash "$root/tools/build.sh" \
  daymark_programs test_program daymark_kill_tests
stage "program test (GCC)" ctest_parts "$normal_dir" "$scratch/program-test.log" -R '^test_program(\.[0-9]+)?$' --parallel "$(nproc)"
stage "kill tests (GCC)" ctest_parts "$normal_dir" "$scratch/kill-tests.log" -L '^kill$' --parallel "$(nproc)"
stage "build (sanitizers)" env DAYMARK_BUILD_KIND=sanitize DAYMARK_BUILD_DIR="$asan_dir" bash "$root/tools/build.sh"
stage "tests (sanitizers)" ctest_parts "$asan_dir" "$scratch/sanitizer-tests.log" --parallel "$(nproc)"
if [ "${DAYMARK_SKIP_FUZZ:-0}" != 1 ]; then
  stage "fuzzing" env DAYMARK_FUZZ_TIME="${DAYMARK_FUZZ_TIME:-30}" DAYMARK_BUILD_DIR="$asan_dir" \
    DAYMARK_SKIP_DEPS=1 bash "$root/tools/fuzz.sh"
fi
