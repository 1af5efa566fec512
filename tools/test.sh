#!/usr/bin/env bash
# Sets up (tools/setup.sh) and runs the whole test suite, but for the tests
# labelled "install", which install the Debian package on this machine (see
# README.md, Install).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE install
