#!/usr/bin/env bash
# Prints the README's table of blocks whose quantised coefficients the JPEG saves change: for each
# test photograph that decodes, the "virtually lossless" save (-o0) and the block-exact save (-o2),
# once with nothing to repair (-t255 -s255 -x255) and once with the default repair.
#
#   bash bench/block_changes.sh [build folder]     (default build; fleckfix and count_changed_blocks are built there)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --parallel 2 --target fleckfix count_changed_blocks >/dev/null
engine="$build/bin/fleckfix"
count="$build/bench/count_changed_blocks"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "changed (percent)" for one save of a photo, or "fails" when the engine refuses it.
changed() {
  local photo=$1 output="$work/out.jpg"
  shift
  rm -f "$output"
  if ! "$engine" -v0 "$@" "$photo" "$output" 2>/dev/null; then
    echo "fails"
    return
  fi
  read -r differ total _ < <("$count" "$photo" "$output" 2>/dev/null)
  awk -v d="$differ" -v t="$total" 'BEGIN { printf "%d (%.2f%%)", d, 100 * d / t }'
}

echo "| photo | MCU | blocks | -o0, nothing repaired | -o2, nothing repaired | -o0, default repair | -o2, default repair |"
echo "|---|---|---:|---:|---:|---:|---:|"
for photo in tests/fixtures/*.jpg tests/fixtures/coding/*.jpg; do
  # Only photographs that decode in full: the damaged ones show nothing here.
  djpeg -outfile /dev/null "$photo" 2>/dev/null || continue
  [ -z "$(djpeg -outfile /dev/null "$photo" 2>&1)" ] || continue
  read -r _ total mcu < <("$count" "$photo" "$photo")
  echo "| ${photo#tests/fixtures/} | $mcu | $total | $(changed "$photo" -t255 -s255 -x255) |" \
       "$(changed "$photo" -o2 -t255 -s255 -x255) | $(changed "$photo") | $(changed "$photo" -o2) |"
done
