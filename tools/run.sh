#!/usr/bin/env bash
# Sets up what is missing (tools/setup.sh), builds the program alone, and
# starts it. The build's progress goes to build/run-build.log; its errors
# still show.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
echo "Building brindlecast (the first time takes a minute or two)..." >&2
if ! tools/setup.sh brindlecast >build/run-build.log; then
  echo "The build failed: see build/run-build.log" >&2
  exit 1
fi
exec build/brindlecast
