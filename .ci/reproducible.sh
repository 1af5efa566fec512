#!/usr/bin/env bash
# CI, reproducible packages: the Debian package and the Windows zip, built a
# second time from the same commit in another folder (a fresh clone in a
# temporary folder), minutes after the first, under another time zone and
# umask and without the tests, must be byte-identical to the first ones.
# The first ones are made in the folders of the earlier parts of CI
# (build/package/, build-win/), where they are up to date already or nearly. When the two differ,
# .ci/compare_packages.py lists where: the archive members, down to the files
# inside the .deb, and what about them differs.
#
# Tcl/Tk for Windows are built again as well, into the clone's own cache (its
# build-win/tcltk/), not copied from the first build's: what a build of Tcl/Tk
# records about its folder is written while they are compiled, so only a build
# in another folder shows that none of it reaches the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
log() { echo ".ci/reproducible.sh: $*" >&2; }

# In a git checkout the second build is a clone of its commit. A source tree
# without git history (an exported copy) is copied instead, build folders
# left out, and both builds are dated by its CMakeLists.txt, since there is
# no commit to date them by.
in_git=no
if git rev-parse --git-dir >/dev/null 2>&1; then
  in_git=yes
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    log "the checkout has uncommitted changes, which a clone of its commit lacks: commit them first"
    exit 1
  fi
  commit=$(git rev-parse HEAD)
else
  commit="the source tree"
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(stat -c %Y CMakeLists.txt)}
  export SOURCE_DATE_EPOCH
fi

# The first build: made again from this commit in the folders of the earlier
# parts (little is left to do there), so that no package of an older commit is
# compared.
tools/setup.sh >/dev/null
(cd build && cpack >/dev/null)
windows/build.sh --zip >/dev/null

# The second: a clone of the same commit in a folder of another name.
second=$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-again-XXXXXX")
trap 'rm -rf "$second"' EXIT
if [ "$in_git" = yes ]; then
  git clone -q --no-checkout "$root" "$second/source"
  git -C "$second/source" checkout -q --detach "$commit"
else
  mkdir "$second/source"
  tar -C "$root" --exclude='./build*' -cf - . | tar -C "$second/source" -xf -
fi
log "building $commit again in $second/source"
(
  cd "$second/source"
  umask 0002
  export TZ=Asia/Kathmandu
  unset BRINDLECAST_TCLTK_CACHE
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBRINDLECAST_TESTS=OFF \
    -DBRINDLECAST_BENCH=OFF >/dev/null
  cmake --build build -j"$(nproc)" >/dev/null
  (cd build && cpack >/dev/null)
  windows/build.sh --zip >/dev/null
)

status=0
for package in build/package/*.deb build-win/brindlecast-*-windows-x64.zip; do
  python3 .ci/compare_packages.py "$package" "$second/source/$package" || status=1
done
exit $status
