#!/usr/bin/env bash
# Installs what building and testing need (Debian 12), then configures and
# builds into build/: everything, or only the targets named as arguments
# (tools/run.sh builds the program alone). Safe to run again: it installs
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make tk-dev libgtest-dev xvfb xdotool xclip x11-utils python3 unicode-data time dpkg-dev
          fusefat dosfstools)
tools/install_packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
