#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test:
# once in a normal build with warnings as errors, once under AddressSanitizer
# and UndefinedBehaviorSanitizer; also builds the fuzz targets with clang.
# The tests that read the third-party workbooks look for them beside the clone
# (../shared/workbooks) and are skipped without them; VEX_SHARED_WORKBOOKS_DIR
# names their folder instead, and then a missing folder fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=offscreen
# Always given, even empty, so that a folder asked for in an earlier run does
# not linger in the build's cache.
shared_workbooks="-DVEX_SHARED_WORKBOOKS_DIR=${VEX_SHARED_WORKBOOKS_DIR:-}"

echo "== build (warnings as errors)"
cmake -S . -B build -DVEX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "$shared_workbooks" >/dev/null
cmake --build build -j"$jobs"
# Runs ctest on a build folder and adds its counts to the totals printed at
# the end. ctest's "out of N" counts the skipped tests too; why each was
# skipped is the message its test printed, kept in ctest's LastTest.log.
passed=0
skipped=0
skip_reasons=$(mktemp)
trap 'rm -f "$skip_reasons"' EXIT
run_ctest() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  ctest --test-dir "$dir" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local total not_run
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  not_run=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" || true)
  rm -f "$log"
  [ "$rc" -eq 0 ] || exit "$rc"
  passed=$((passed + ${total:-0} - not_run))
  skipped=$((skipped + not_run))
  if [ "$not_run" -gt 0 ] && [ -f "$dir/Testing/Temporary/LastTest.log" ]; then
    # GoogleTest prints "<file>:<line>: Skipped", the message, then "[  SKIPPED ]".
    awk '/: Skipped$/ { why = ""; inside = 1; next }
         inside && /^\[  SKIPPED \]/ { print (why == "" ? "no reason given" : why); inside = 0; next }
         inside { why = (why == "" ? $0 : why " " $0) }' \
      "$dir/Testing/Temporary/LastTest.log" >>"$skip_reasons"
  fi
}

echo "== tests"
run_ctest build --output-on-failure -j"$jobs" --timeout 600

echo "== build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DVEX_WERROR=ON -DVEX_SANITIZE=ON -DVEX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  "$shared_workbooks" >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
run_ctest build-asan --output-on-failure -j"$jobs" --timeout 900

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets (build only)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVEX_FUZZ=ON -DVEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j"$jobs" --target vex_fuzz_all
fi
if [ "$skipped" -gt 0 ]; then
  sort "$skip_reasons" | uniq -c | sed 's/^ *\([0-9]*\) /skipped \1: /'
  echo "tests: $passed passed, 0 failed, $skipped skipped"
else
  echo "tests: $passed passed, 0 failed"
fi
