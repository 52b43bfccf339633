#!/usr/bin/env bash
# Builds the engine and the benchmark, makes the benchmark images once, and prints the table of
# whole runs against the codec floor, then the throughput of a batch run one and two at a time,
# then the quality of a pixel map learned from a series of photographs.
#
#   bash bench/run_benchmarks.sh [runs]     (default 5 runs per case; the median is printed)
#
# FLECKFIX_BENCH_BUILD names the build folder (default build-bench); the images and the outputs
# of the runs go to its bench-images, bench-output and bench-batch folders. Needs cjpeg
# (libjpeg-turbo-progs) and Google Benchmark (libbenchmark-dev), which the benchmarks' build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FLECKFIX_BENCH_BUILD:-build-bench}
runs=${1:-5}

# A new build folder gets the engine alone; an existing one keeps its settings.
settings=(-DFLECKFIX_BUILD_BENCH=ON)
[ -f "$build/CMakeCache.txt" ] || settings+=(-DCMAKE_BUILD_TYPE=Release -DFLECKFIX_BUILD_FRONTEND=OFF -DFLECKFIX_BUILD_TESTS=OFF)
cmake -S . -B "$build" "${settings[@]}" >/dev/null
cmake --build "$build" --parallel 2 --target fleckfix fleckfix_bench make_bench_images learn_series >/dev/null
if [ ! -x "$build/bench/fleckfix_bench" ]; then
  echo "The benchmark was not built: install Google Benchmark (libbenchmark-dev)." >&2
  exit 1
fi
command -v cjpeg >/dev/null && command -v jpegtran >/dev/null ||
  { echo "cjpeg or jpegtran is missing: install libjpeg-turbo-progs." >&2; exit 1; }

make_images="$build/bench/make_bench_images"
images="$build/bench-images"
mkdir -p "$images"

# The photograph, its dark frame, its map, and a series of four for learning a map (the photograph
# and its mirror images, lossless for these sizes: four scenes whose lights and texture lie apart),
# for a size given as "width height".
make_set() {
  local name=$1 width=$2 height=$3 photo=${4:-}
  if [ -z "$photo" ]; then
    photo="$images/$name.jpg"
    [ -s "$photo" ] || "$make_images" photo "$width" "$height" | cjpeg -quality 95 > "$photo"
  fi
  [ -s "$images/$name-dark.jpg" ] || "$make_images" dark "$width" "$height" | cjpeg -quality 95 > "$images/$name-dark.jpg"
  [ -s "$images/$name-map.txt" ] || "$make_images" map "$width" "$height" > "$images/$name-map.txt"
  local series=$photo mirror
  for mirror in "flip horizontal" "flip vertical" "rotate 180"; do
    local mirrored="$images/$name-${mirror// /-}.jpg"
    [ -s "$mirrored" ] || jpegtran -${mirror% *} ${mirror#* } -copy all -outfile "$mirrored" "$photo"
    series+="+$mirrored"
  done
  echo "$name,$photo,$images/$name-dark.jpg,$images/$name-map.txt,$series"
}

fixture=tests/fixtures/mobile_jolla.jpg
read -r fixture_width fixture_height < <("$build/bench/fleckfix_bench" size "$fixture")
photo_set=$(make_set photo-24mp 6000 4000)
fixture_set=$(make_set mobile_jolla "$fixture_width" "$fixture_height" "$fixture")

echo "Fleckfix benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
"$build/bench/fleckfix_bench" table --engine "$build/bin/fleckfix" --work "$build/bench-output" --runs "$runs" \
  --set "$photo_set" --set "$fixture_set"

# Batches: one process per image, so a batch scales by running several at once. Eight copies of the
# 24-megapixel photograph, repaired with default settings one at a time and two at a time.
batch="$build/bench-batch"
rm -rf "$batch"
mkdir -p "$batch/in" "$batch/out"
for n in 1 2 3 4 5 6 7 8; do cp "$images/photo-24mp.jpg" "$batch/in/photo-$n.jpg"; done
run_batch() {  # parallel runs, FLECKFIX_THREADS ("" for the default)
  local start end
  start=$(date +%s.%N)
  printf '%s\0' "$batch"/in/*.jpg |
    FLECKFIX_THREADS=$2 xargs -0 -n 1 -P "$1" sh -c 'exec "$0" -v0 "$2" "$1/${2##*/}"' "$build/bin/fleckfix" "$batch/out"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v p="$1" -v t="${2:-all cores}" \
    'BEGIN { printf "| %d at a time, threads per run: %s | %.2f s | %.2f images/s | %.0f MP/s |\n", p, t, e - s, 8 / (e - s), 8 * 24 / (e - s) }'
}
echo
echo "Batch of 8 photographs of 24 MP, default settings"
echo
echo "| runs | time | throughput | pixels |"
echo "|---|---:|---:|---:|"
run_batch 1 ""
run_batch 2 1
run_batch 2 ""

# Learning a pixel map from a series of photographs: what the learned map holds and what repairing
# with it fixes (bench/quality/learn_series.cpp), on scenes from small older cameras and on parts of
# the larger photographs.
for scenes in bundled large; do
  echo
  "$build/bench/learn_series" --engine "$build/bin/fleckfix" --work "$build/bench-learn-$scenes" --scenes "$scenes"
done
