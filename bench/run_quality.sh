#!/usr/bin/env bash
# Builds the engine and the quality benchmark, then prints the repair-quality table: hot pixels
# painted into real photographs and generated scenes (foliage, fine detail, a star field), repaired
# by every automatic detection and scored against the clean picture through the same encoder.
#
#   bash bench/run_quality.sh [--quick]      (--quick: smaller generated scenes, a minute or less)
#
# FLECKFIX_BENCH_BUILD names the build folder (default build-bench); the painted inputs and the
# outputs go to its quality-work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FLECKFIX_BENCH_BUILD:-build-bench}

settings=(-DFLECKFIX_BUILD_BENCH=ON)
[ -f "$build/CMakeCache.txt" ] || settings+=(-DCMAKE_BUILD_TYPE=Release -DFLECKFIX_BUILD_FRONTEND=OFF -DFLECKFIX_BUILD_TESTS=OFF)
cmake -S . -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" --parallel 2 --target fleckfix fleckfix_quality >/dev/null

photos=()
for name in exif-org_canon-ixus exif-org_fujifilm-dx10 exif-org_nikon-e950 exif-org_sony-d700 gps_DSCN0010 \
            hdr_canon_hdr_NO tests_36-memory_error mobile_jolla; do
  photos+=(--photo "tests/fixtures/$name.jpg")
done
"$build/bench/quality/fleckfix_quality" --engine "$build/bin/fleckfix" --work "$build/quality-work" "${photos[@]}" "$@"
