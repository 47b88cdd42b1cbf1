#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# a bounded time on a copy of its seed corpus (fuzz/corpus/<target>/).
# A crash, a sanitizer finding, a hang or memory past the limit makes the
# command fail; the input that caused it is left in build-fuzz/findings/.
# DAYMARK_FUZZ_TIME (seconds per target, default 60), DAYMARK_FUZZ_BUILD_DIR
# and DAYMARK_FUZZ_TARGETS (names, default all) change that.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh"

build_dir="${DAYMARK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(${DAYMARK_FUZZ_TARGETS:-fuzz_ini fuzz_backup fuzz_html fuzz_packet fuzz_legacy_stream fuzz_legacy_archive fuzz_legacy_source fuzz_server_conn fuzz_textfile fuzz_globalcity fuzz_contact_csv})
seconds="${DAYMARK_FUZZ_TIME:-60}"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDAYMARK_FUZZ=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]}"

# Every save syncs its file: the targets' program folders live in memory.
scratch="$(mktemp -d "${DAYMARK_FUZZ_SCRATCH:-/dev/shm}/daymark-fuzz.XXXXXX" 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"

findings="$build_dir/findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  # The fuzzer adds what it finds to its first corpus folder: a working copy,
  # so the committed seeds stay as they are.
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! "$build_dir/fuzz/$target" "$corpus" "$root/fuzz/corpus/$name" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
      -artifact_prefix="$findings/$target-" -print_final_stats=1; then
    echo "== $target failed; inputs in $findings" >&2
    status=1
  fi
done
exit "$status"
