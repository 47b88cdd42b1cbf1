#!/usr/bin/env bash
# Writes a picture of every window for a person to look at: the tests that
# check what the windows look like (named *Screens* or *Looks*, see
# tests/common/LooksCheck.h) run on a virtual X screen (Xvfb) and save each
# window they check as a PNG. They still fail on what they find.
#
#   bash tools/screens.sh [DIR]
#
# DIR (default: build-asan/screens) receives the pictures. The tests are
# built in the sanitizer build (tools/build.sh); DAYMARK_BUILD_DIR names
# another build folder of that kind. The pictures are taken under LANG=C,
# as on a system without a Chinese locale; DAYMARK_SCREENS_LANG sets another
# (for example zh_CN.UTF-8). DAYMARK_SCREENS_PROGRAMS names the test
# programs (default: every one with such tests), DAYMARK_SCREENS_FILTER
# narrows the tests (a GoogleTest filter).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${DAYMARK_BUILD_DIR:-$root/build-asan}"
out="$(realpath -m "${1:-$build_dir/screens}")"
programs=(${DAYMARK_SCREENS_PROGRAMS:-test_forms test_tasks_ui test_contacts_ui test_knowledge_ui test_recycle
          test_documents_ui test_sync test_legacy_ui})

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 2; }
DAYMARK_BUILD_KIND=sanitize DAYMARK_BUILD_DIR="$build_dir" bash "$root/tools/build.sh" daymark_shipped "${programs[@]}"

mkdir -p "$out"
scratch="$(mktemp -d /dev/shm/daymark-screens.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=32}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DAYMARK_SHIPPED_DIR="$build_dir/bin/shipped" DAYMARK_SOURCE_DIR="$root" DAYMARK_SCREENS_DIR="$out"
export QT_QPA_PLATFORM=xcb LANG="${DAYMARK_SCREENS_LANG:-C}" LC_ALL= LC_MESSAGES= LC_TIME= LANGUAGE=
filter="${DAYMARK_SCREENS_FILTER:-*Screens*:*Looks*}"

failed=()
for program in "${programs[@]}"; do
  echo "== $program"
  if ! xvfb-run -a -s '-screen 0 1600x1000x24' "$build_dir/tests/$program" --gtest_filter="$filter" --gtest_brief=1; then
    failed+=("$program")
  fi
done
echo "pictures: $out ($(find "$out" -name '*.png' | wc -l))"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
