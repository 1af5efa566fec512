#!/usr/bin/env bash
# CI, Debian package: builds the .deb with CPack (dpkg-shlibdeps gives its
# dependencies), checks it with lintian, which must report no error and no
# warning, and runs the install test, which installs it on this machine
# with apt-get, runs `brindlecast` from the PATH through one cycle with the
# real dialog under Xvfb, reads its manual page, and removes it again (CTest
# label "install").
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >/dev/null  # the packages (dpkg-dev among them) and build/
# lintian, and man-db for the install test's reading of the manual page.
tools/install_packages.sh lintian man-db
if [ "$(id -u)" -eq 0 ]; then
  ctest --test-dir build -L install --output-on-failure
else
  # The package is made as this user; only installing it needs root.
  ctest --test-dir build -R '^install\.deb_build$' --output-on-failure
  sudo --preserve-env=PATH ctest --test-dir build -R '^install\.deb_package$' -FS deb \
    --output-on-failure
fi
ls -l build/package/*.deb
# Debian's own checks of the package; informational notes are shown too.
lintian --fail-on error,warning --display-info build/package/*.deb
echo "lintian: no error, no warning" >&2
