#!/usr/bin/env bash
# Builds the engine and its tests with ThreadSanitizer into build-tsan/ and runs the tests that
# work on several threads: the band runner, the sweeps (also while the decoder delivers rows), the
# thread-count comparisons and learning. Any data race fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build=build-tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLECKFIX_BUILD_FRONTEND=OFF -DFLECKFIX_SANITIZE_THREADS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fleckfix common_tests repair_tests repair_command_line_tests \
  isolated_detection_tests maps_tests maps_command_line_tests

# ThreadSanitizer needs an address layout that some kernels' randomisation does not leave it; then
# the tests run with randomisation off for them.
run=()
if ! "$build/bin/fleckfix" --version >/dev/null 2>&1; then
  run=(setarch "$(uname -m)" -R)
  if ! "${run[@]}" "$build/bin/fleckfix" --version >/dev/null 2>&1; then
    echo "ThreadSanitizer cannot run on this machine; the thread tests were not run." >&2
    exit 0
  fi
fi

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:log_path=$reports/tsan"

status=0
# The memory-limit tests cap the address space, which ThreadSanitizer's own allocator needs.
"${run[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
  -R '^(common_tests|repair_tests|repair_command_line_tests|isolated_detection_tests|maps_tests|maps_command_line_tests)\.' \
  -E 'MemoryDeathTest|HugeImages' || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "ThreadSanitizer reports:"
  cat "$reports"/*
  status=1
fi
exit $status
