#!/usr/bin/env bash
# Installs what is missing, builds, and repairs the bundled sample photograph.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
./build/bin/fleckfix samples/sample.jpg build/sample-fixed.jpg
echo
echo "Repaired photograph: build/sample-fixed.jpg"
