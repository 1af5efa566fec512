#!/usr/bin/env bash
# The C++ sources keep the house style of .clang-format: fails, naming each
# file, when one would be changed by clang-format (Debian 12's, version 14).
# tools/format.sh applies the style.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_packages.sh clang-format
git ls-files '*.cc' '*.h' |
  xargs clang-format --dry-run -Werror
