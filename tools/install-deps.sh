#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Fleckfix need, if any are missing,
# and the further packages named as arguments (tools/fuzz.sh asks for Clang this way).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libjpeg62-turbo-dev libjpeg-turbo-progs
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 fonts-dejavu-core
  python3 clang-format
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
