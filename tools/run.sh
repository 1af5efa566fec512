#!/usr/bin/env bash
# Sets up (tools/setup.sh) and starts the utility.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >&2
exec build/brindlecast
