#!/usr/bin/env bash
# CI, Windows part: cross-builds brindlecast.exe and its unit tests from a
# fresh Debian 12 machine and packs the zip (windows/build.sh), then runs the
# unit tests and the end-to-end tests under Wine, the zip's own test among
# them (windows/test.sh). Prints how long each took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
windows/build.sh --tests --zip
built=$SECONDS
windows/test.sh
echo "Windows part of CI: build $((built - start)) s, tests $((SECONDS - built)) s," \
  "total $((SECONDS - start)) s"
