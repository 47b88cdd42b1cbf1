#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitizer build, build-asan/, see
# tools/build.sh) and runs each for a bounded time on a copy of its seed
# corpus (fuzz/corpus/<target>/), as many at once as there are cores.
# A crash, a sanitizer finding, a hang or memory past the limit makes the
# command fail; the input that caused it is left in build-asan/findings/ and
# the target's output in build-asan/findings/<target>.log.
# DAYMARK_FUZZ_TIME (seconds per target, default 60), DAYMARK_BUILD_DIR and
# DAYMARK_FUZZ_TARGETS (names, default all) change that.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${DAYMARK_SKIP_DEPS:-0}" != 1 ]; then
  bash "$root/tools/deps.sh"
fi

build_dir="${DAYMARK_BUILD_DIR:-$root/build-asan}"
targets=(${DAYMARK_FUZZ_TARGETS:-fuzz_ini fuzz_backup fuzz_html fuzz_packet fuzz_legacy_stream fuzz_legacy_archive fuzz_legacy_source fuzz_server_conn fuzz_proxy_header fuzz_textfile fuzz_globalcity fuzz_contact_csv fuzz_page_scan})
export DAYMARK_FUZZ_SECONDS="${DAYMARK_FUZZ_TIME:-60}"

DAYMARK_BUILD_KIND=sanitize DAYMARK_BUILD_DIR="$build_dir" bash "$root/tools/build.sh" "${targets[@]}"

# Every save syncs its file: the targets' program folders live in memory.
scratch="$(mktemp -d "${DAYMARK_FUZZ_SCRATCH:-/dev/shm}/daymark-fuzz.XXXXXX" 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"

export DAYMARK_FUZZ_FINDINGS="$build_dir/findings" DAYMARK_FUZZ_BUILD="$build_dir" DAYMARK_FUZZ_ROOT="$root"
mkdir -p "$DAYMARK_FUZZ_FINDINGS"

# One target: its output goes to its log; a failure prints the log.
fuzz_one() {
  local target=$1 name=${1#fuzz_}
  local log="$DAYMARK_FUZZ_FINDINGS/$target.log"
  # The fuzzer adds what it finds to its first corpus folder: a working copy,
  # so the committed seeds stay as they are.
  local corpus="$DAYMARK_FUZZ_BUILD/corpus/$name"
  mkdir -p "$corpus"
  if "$DAYMARK_FUZZ_BUILD/fuzz/$target" "$corpus" "$DAYMARK_FUZZ_ROOT/fuzz/corpus/$name" \
      -max_total_time="$DAYMARK_FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
      -artifact_prefix="$DAYMARK_FUZZ_FINDINGS/$target-" -print_final_stats=1 >"$log" 2>&1; then
    echo "== $target: ${DAYMARK_FUZZ_SECONDS}s, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, clean"
  else
    cat "$log" >&2
    echo "== $target failed; inputs in $DAYMARK_FUZZ_FINDINGS" >&2
    return 1
  fi
}
export -f fuzz_one

printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'fuzz_one "$1"' _ {}
