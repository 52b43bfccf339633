#!/usr/bin/env bash
# Builds the engine and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them: the engine's tests, the replays of the fuzz corpora and the bad-input
# sweep. Any sanitizer report, also one from a child process that a test does not look at, fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build=build-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLECKFIX_BUILD_FRONTEND=OFF -DFLECKFIX_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# Reports go to files as well as ending the process, so that none goes unseen.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"

status=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "Sanitizer reports:"
  cat "$reports"/*
  status=1
fi
exit $status
