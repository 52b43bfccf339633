#!/usr/bin/env bash
# Formats every C++ file of the tree with the house style in .clang-format (clang-format 14, as
# Debian 12 ships it). `bash tools/format.sh --check` changes nothing and fails when a file is off.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  "${CLANG_FORMAT:-clang-format}" --dry-run -Werror "${files[@]}"
else
  "${CLANG_FORMAT:-clang-format}" -i "${files[@]}"
fi
