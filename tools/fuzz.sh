#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer (Clang 14, AddressSanitizer and UndefinedBehaviorSanitizer).
#
#   bash tools/fuzz.sh run [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 300)
#   bash tools/fuzz.sh merge [TARGET...]           add the inputs that reached new code to tests/fuzz/corpus
#   bash tools/fuzz.sh seeds                       remake the seed inputs of tests/fuzz/corpus from the fixtures
#
# Targets: command_line, pixel_map, engine_run (all when none is named). The build lives in build-fuzz/,
# the growing corpora in build-fuzz/corpus/TARGET/, crashing inputs in build-fuzz/artifacts/TARGET/.
# Keep each crashing input, once its fault is fixed, in tests/fuzz/regressions/TARGET/: the tests replay
# those folders and tests/fuzz/corpus in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(command_line pixel_map engine_run)
build=build-fuzz
command=${1:-run}
shift || true

configure_and_build() {
  bash tools/install-deps.sh clang-14 libclang-rt-14-dev
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DFLECKFIX_BUILD_FRONTEND=OFF -DFLECKFIX_SANITIZE=ON -DFLECKFIX_FUZZ=ON >/dev/null
  fi
  cmake --build "$build" --parallel 2 --target fleckfix "${@/#/fuzz_}"
}

# A report ends the run, and the fuzzer keeps the input that caused it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

fuzz_target() {
  local target=$1 seconds=$2
  local corpus=$build/corpus/$target artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  local dictionary=()
  if [ -f "tests/fuzz/$target.dict" ]; then dictionary=(-dict="tests/fuzz/$target.dict"); fi
  echo "== fuzzing $target for $seconds s"
  # The first folder receives new inputs; the committed corpus and regressions only seed the run.
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "${dictionary[@]}" \
    "$corpus" "tests/fuzz/corpus/$target" $(ls -d "tests/fuzz/regressions/$target" 2>/dev/null)
}

make_seeds() {
  local fixtures=tests/fixtures corpus=tests/fuzz/corpus
  local engine_run=$corpus/engine_run pixel_map=$corpus/pixel_map command_line=$corpus/command_line
  mkdir -p "$engine_run" "$pixel_map" "$command_line"

  # Small crops of every photograph keep its markers, tables and sampling; a few codings more.
  for photo in "$fixtures"/*.jpg; do
    local name
    name=$(basename "$photo" .jpg)
    [ "$name" = corrupted ] && continue
    jpegtran -crop 48x40+8+8 -copy all -outfile "$engine_run/$name.jpg" "$photo"
    if [ "$(stat -c %s "$engine_run/$name.jpg")" -gt 20000 ]; then
      jpegtran -crop 48x40+8+8 -copy comments -outfile "$engine_run/$name.jpg" "$photo"
    fi
  done
  local crop=$engine_run/Canon_40D.jpg
  jpegtran -progressive -copy all -outfile "$engine_run/progressive.jpg" "$crop"
  jpegtran -restart 1 -copy all -outfile "$engine_run/restart-every-row.jpg" "$crop"
  jpegtran -arithmetic -copy none -outfile "$engine_run/arithmetic.jpg" "$crop"
  jpegtran -grayscale -copy none -outfile "$engine_run/grayscale.jpg" "$crop"
  jpegtran -optimize -copy comments -outfile "$engine_run/optimized.jpg" "$crop"
  head -c 4000 "$crop" >"$engine_run/truncated.jpg"
  cp "$fixtures"/broken/{empty,not-a-jpeg,truncated-header}.jpg "$engine_run/"

  # A map made from a fixture by the engine, and the lines the reader must take or ignore.
  "$build/bin/fleckfix" -v0 -t255 "-n$pixel_map/from-dark-frame.txt" "$fixtures/Canon_40D.jpg"
  printf '10|20|12|22|3\n10|20|12|22|3|250\n' >"$pixel_map/blocks.txt"
  printf '# comment\n\n10|20|12|22\n10 |20|12|22|3\n10| 20| 12| 22| 3\n' >"$pixel_map/ignored-and-spaced.txt"
  printf '5|5|5|5|0\n-1|5|5|5|3\n20|20|22|22|3\n' >"$pixel_map/negative-ends-nothing.txt"
  printf '12|12|14|14|1\r\n30|12|30|12|2\r\n' >"$pixel_map/crlf.txt"
  printf '%01100d|1|1|1|1\n2147483647|0|2147483647|0|2147483647\n' 7 >"$pixel_map/long-and-large.txt"

  # Command lines like the ones the command-line tests use.
  local i=0
  while IFS= read -r line; do
    i=$((i + 1))
    printf '%s' "$line" | tr '|' '\0' >"$command_line/$(printf 'arguments-%02d' $i)"
  done <<'LINES'
-v0|in.jpg|out.jpg
-v7|-t20|-d3|-f2|in.jpg|out.jpg
-rmap.txt|in.jpg|out.jpg
-kdark.jpg|in.jpg|out.jpg
-kdark.jpg|-a5|-u50|in.jpg|out.jpg
-nnew-map.txt|dark.jpg
-o1|in.jpg|out.bmp
-q75|-c1|-y|-i|-e|in.jpg|out.jpg
-g0|-g2|-p3|-m1|in.jpg|out.jpg
-?
-??
-VERSION
-t|20|in.jpg|out.jpg
-x300|-s0|-h11|-a6|-c3|in.jpg|out.jpg
-a4|in.jpg|out.jpg
-kdark.jpg|-rmap.txt|in.jpg|out.jpg
missing.jpg|out.jpg
-v0|in.jpg|in.jpg
-o1|-i|-rmap.txt|-a4|-f10|in.jpg|map.txt
LINES
}

case $command in
  run)
    seconds=${1:-300}
    shift || true
    targets=("$@")
    [ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
    configure_and_build "${targets[@]}"
    for target in "${targets[@]}"; do fuzz_target "$target" "$seconds"; done
    ;;
  merge)
    targets=("$@")
    [ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
    configure_and_build "${targets[@]}"
    for target in "${targets[@]}"; do
      "$build/tests/fuzz/fuzz_$target" -merge=1 -use_counters=0 -timeout=30 -rss_limit_mb=3072 \
        "tests/fuzz/corpus/$target" "$build/corpus/$target"
    done
    ;;
  seeds)
    configure_and_build "${all_targets[@]}"
    make_seeds
    ;;
  *)
    sed -n '2,12p' "$0"
    exit 2
    ;;
esac
