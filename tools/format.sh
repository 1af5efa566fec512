#!/usr/bin/env bash
# Puts the C++ sources in the house style of .clang-format, in place
# (clang-format 14, as Debian 12 has it). CI checks the style with
# .ci/format.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh clang-format
git ls-files '*.cc' '*.h' | xargs clang-format -i
