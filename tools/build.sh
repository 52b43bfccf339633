#!/usr/bin/env bash
# Configures and builds Fleckfix into build/ (extra arguments go to the CMake configure step).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build --parallel "$(nproc)"
