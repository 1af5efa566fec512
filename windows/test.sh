#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the cross-compiled unit tests
# through CTest (a virtual X server gives the console tests a console; the
# version resource's test there reads the exe with python3-pefile), then
# the end-to-end tests of the real program (windows/e2e_test.py), whose dialog
# is driven on a virtual X server with xdotool; among them, the zip unpacked
# into a new folder and run in a fresh Wine prefix. Expects
# `windows/build.sh --tests --zip` to have run. Installs Wine, Xvfb and
# xdotool when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
log() { echo "windows/test.sh: $*" >&2; }

tools/install_packages.sh wine wine64 xvfb xdotool python3 python3-pefile

# A Wine prefix of our own, removed at the end with its wineserver.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
log "preparing a Wine prefix"
wineboot -i >/dev/null 2>&1

log "unit tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-win/cmake --output-on-failure -j"$(nproc)"
# Wine's desktop process stays bound to the display it started on.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

log "end-to-end tests under Wine"
BRINDLECAST_DIST="$PWD/build-win/dist" PYTHONDONTWRITEBYTECODE=1 python3 windows/e2e_test.py -v
