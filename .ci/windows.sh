#!/usr/bin/env bash
# CI, Windows part: cross-builds brindlecast.exe and its unit tests from a
# fresh Debian 12 machine (windows/build.sh), then runs them and the
# end-to-end tests under Wine (windows/test.sh). Prints how long each took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
windows/build.sh --tests
built=$SECONDS
windows/test.sh
echo "Windows part of CI: build $((built - start)) s, tests $((SECONDS - built)) s," \
  "total $((SECONDS - start)) s"
