#!/usr/bin/env bash
# Builds the Windows program, brindlecast.exe, on Debian 12 by cross-compiling
# with mingw-w64, and lays out its distribution folder:
#
#   build-win/dist/brindlecast.exe   static; imports only system DLLs
#   build-win/dist/tcl/  tk/  tcl8/  the toolkit's script libraries
#   build-win/dist/README.txt  CHANGELOG.txt  LICENSE.txt
#                  THIRD-PARTY-NOTICES.txt
#                                    (CR LF line ends; the notices are made by
#                                    the build from its linker map)
#
# Tcl/Tk for Windows are built once from Debian's own source packages into a
# cache (build-win/tcltk/ unless BRINDLECAST_TCLTK_CACHE names another folder)
# and reused while their versions, and the way this script builds them, stay
# the same. Where the cache is does not change brindlecast.exe.
#
# Usage: windows/build.sh [--tests] [--zip]
#   --tests  also builds the unit tests (cross-compiled GoogleTest), which
#            CTest then runs under Wine.
#   --zip    also packs the folder as
#            build-win/brindlecast-<version>-windows-x64.zip, whose one top
#            folder is brindlecast-<version>-windows-x64/ (the version is the
#            CMake project's). The same commit gives the same zip: its entries
#            are dated by the last commit (or SOURCE_DATE_EPOCH when set).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
with_tests=OFF
with_zip=no
for arg in "$@"; do
  case $arg in
    --tests) with_tests=ON ;;
    --zip) with_zip=yes ;;
    *) echo "usage: windows/build.sh [--tests] [--zip]" >&2; exit 2 ;;
  esac
done
log() { echo "windows/build.sh: $*" >&2; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# --- Packages --------------------------------------------------------------
packages=(g++-mingw-w64-x86-64 mingw-w64-tools cmake make dpkg-dev python3)
[ "$with_tests" = ON ] && packages+=(googletest)
tools/install_packages.sh "${packages[@]}"

# --- Tcl/Tk for Windows, from Debian's source packages ---------------------
cache=${BRINDLECAST_TCLTK_CACHE:-$build/tcltk}
# Tcl writes the folders it was configured for into its library (the
# ::tcl::pkgconfig strings), and so into brindlecast.exe. It is configured for
# configure's own default, the same on every machine, and installed into the
# cache through the Makefiles' INSTALL_ROOT, so that the executable does not
# depend on where the cache is. (Their install targets create "$prefix/lib"
# without INSTALL_ROOT: it exists already. configure would read a config.site
# under the prefix, which CONFIG_SITE=/dev/null keeps out.)
configured_prefix=/usr/local
prefix=$cache/install$configured_prefix

# Adds a deb-src entry beside every Debian deb entry when none exists yet, so
# that `apt-get source` works on a stock installation.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  log "adding deb-src entries for Debian's source packages"
  local added=no
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/brindlecast-deb-src.sources >/dev/null
    added=yes
  elif [ -f /etc/apt/sources.list ] && grep -qE '^deb .*debian' /etc/apt/sources.list; then
    grep -E '^deb .*debian' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/brindlecast-deb-src.list >/dev/null
    added=yes
  fi
  if [ "$added" = no ]; then
    log "no Debian package source found in /etc/apt to derive a deb-src entry from"
    exit 1
  fi
}

source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

build_tcltk() {
  ensure_deb_src
  if [ -z "$(source_version tcl8.6)" ] || [ -z "$(source_version tk8.6)" ]; then
    $sudo apt-get update -qq
  fi
  local tcl_version tk_version
  tcl_version=$(source_version tcl8.6)
  tk_version=$(source_version tk8.6)
  if [ -z "$tcl_version" ] || [ -z "$tk_version" ]; then
    log "apt-cache knows no source package tcl8.6 or tk8.6"
    exit 1
  fi
  local stamp="tcl8.6 $tcl_version, tk8.6 $tk_version, x86_64-w64-mingw32, static,"
  stamp+=" for $configured_prefix, without build paths"
  if [ -f "$cache/install/.built" ] && [ "$(cat "$cache/install/.built")" = "$stamp" ]; then
    log "Tcl/Tk cached in $cache ($stamp)"
    return 0
  fi

  log "building Tcl/Tk for Windows ($stamp); this takes a few minutes"
  # (prefix/ is where caches of earlier versions of this script installed.)
  rm -rf "$cache/src" "$cache/obj" "$cache/install" "$cache/prefix"
  mkdir -p "$cache/src" "$cache/obj/tcl" "$cache/obj/tk"
  (cd "$cache/src" && apt-get source -qq "tcl8.6=$tcl_version" "tk8.6=$tk_version" >&2)
  local tcl_src tk_src
  tcl_src=$(find "$cache/src" -maxdepth 1 -type d -name 'tcl8.6-*' | head -n 1)
  tk_src=$(find "$cache/src" -maxdepth 1 -type d -name 'tk8.6-*' | head -n 1)

  local jobs
  jobs=$(nproc)
  # The source file names that the code keeps (__FILE__), relative to the
  # cache's folders rather than under them.
  local cflags="-ffile-prefix-map=$cache/src/= -ffile-prefix-map=$cache/obj/="
  (cd "$cache/obj/tcl" &&
    CONFIG_SITE=/dev/null CFLAGS=$cflags "$tcl_src/win/configure" \
      --host=x86_64-w64-mingw32 --enable-64bit --disable-shared \
      --prefix="$configured_prefix" >"$cache/obj/tcl-configure.log" &&
    nice -n 19 make -j"$jobs" >"$cache/obj/tcl-make.log" 2>&1 &&
    make install INSTALL_ROOT="$cache/install" >"$cache/obj/tcl-install.log" 2>&1) ||
    { log "Tcl build failed; see $cache/obj/tcl-*.log"; exit 1; }
  # Tk finds Tcl in its build folder: the installed tclConfig.sh names the
  # configured prefix, where nothing is.
  (cd "$cache/obj/tk" &&
    CONFIG_SITE=/dev/null CFLAGS=$cflags "$tk_src/win/configure" \
      --host=x86_64-w64-mingw32 --enable-64bit --disable-shared \
      --prefix="$configured_prefix" --with-tcl="$cache/obj/tcl" >"$cache/obj/tk-configure.log" &&
    nice -n 19 make -j"$jobs" >"$cache/obj/tk-make.log" 2>&1 &&
    make install INSTALL_ROOT="$cache/install" >"$cache/obj/tk-install.log" 2>&1) ||
    { log "Tk build failed; see $cache/obj/tk-*.log"; exit 1; }
  # Nothing of the cache's own path may be left in the libraries.
  local leaks
  leaks=$(grep -laF -e "$cache/src" -e "$cache/obj" -e "$cache/install" "$prefix"/lib/*.a || true)
  if [ -n "$leaks" ]; then
    log "the Tcl/Tk libraries name the folder they were built in:" $leaks
    exit 1
  fi
  # Tk's resource scripts (cursors, icons) go into the program's own resources.
  mkdir -p "$prefix/rc"
  cp -r "$tk_src/win/rc/." "$prefix/rc/"
  echo "$stamp" >"$cache/install/.built"
}
build_tcltk

# --- The program -----------------------------------------------------------
# Tcl/Tk were built from source, not installed from packages: their licences
# come from those sources, for the notices that the build gathers.
tcl_src=$(find "$cache/src" -maxdepth 1 -type d -name 'tcl8.6-*' | head -n 1)
tk_src=$(find "$cache/src" -maxdepth 1 -type d -name 'tk8.6-*' | head -n 1)
for file in "$tcl_src/license.terms" "$tk_src/license.terms" "$tcl_src/compat/zlib/README"; do
  [ -f "$file" ] || { log "missing $file (the Tcl/Tk sources in $cache/src)"; exit 1; }
done
tcl_name="Tcl $(basename "$tcl_src" | sed -e 's/^tcl8\.6-//' -e 's/+dfsg$//')"
tk_name="Tk $(basename "$tk_src" | sed -e 's/^tk8\.6-//')"
mkdir -p "$build"
# Tcl contains zlib; its licence is the "Copyright notice" part of its README.
sed -n '/^Copyright notice:/,$p' "$tcl_src/compat/zlib/README" >"$build/zlib-notice.txt"
notice_sources="libtcl86.a|$tcl_name (also the tcl and tcl8 folders)|$tcl_src/license.terms"
notice_sources+=";libtcl86.a|$tcl_name: the copyright holders and the files under other terms, as Debian's source package lists them|$tcl_src/debian/copyright"
notice_sources+=";libtcl86.a(deflate.o)|zlib, inside $tcl_name|$build/zlib-notice.txt"
notice_sources+=";libtclstub86.a|$tcl_name|$tcl_src/license.terms"
notice_sources+=";libtk86.a|$tk_name (also the tk folder)|$tk_src/license.terms"
notice_sources+=";libtk86.a|$tk_name: the copyright holders, as Debian's source package lists them|$tk_src/debian/copyright"
notice_sources+=";libtkstub86.a|$tk_name|$tk_src/license.terms"

log "configuring and building (tests: $with_tests)"
cmake -S . -B "$build/cmake" \
  -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBRINDLECAST_TESTS="$with_tests" -DBRINDLECAST_BENCH=OFF \
  -DTCL_INCLUDE_PATH="$prefix/include" -DTK_INCLUDE_PATH="$prefix/include" \
  -DTCL_LIBRARY="$prefix/lib/libtcl86.a" -DTK_LIBRARY="$prefix/lib/libtk86.a" \
  -DTK_RC_DIR="$prefix/rc" -DBRINDLECAST_NOTICE_SOURCES="$notice_sources" >/dev/null
nice -n 10 cmake --build "$build/cmake" -j"$(nproc)"

# --- The distribution folder -----------------------------------------------
# The time of the last commit, for what would otherwise record the time of
# the build: strip writes it into the executable's header (the linker writes
# none), make_zip.py gives it to the zip's entries.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist"
x86_64-w64-mingw32-strip -o "$dist/brindlecast.exe" "$build/cmake/brindlecast.exe"
cp -r "$prefix/lib/tcl8.6" "$dist/tcl"
cp -r "$prefix/lib/tk8.6" "$dist/tk"
# Tcl modules (msgcat and others), found beside the library folder.
cp -r "$prefix/lib/tcl8" "$dist/tcl8"
# Tk's demos are not part of the program.
rm -rf "$dist/tk/demos"
# The texts for the user, with Windows line ends.
to_crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }
to_crlf windows/README.txt "$dist/README.txt"
to_crlf CHANGELOG.md "$dist/CHANGELOG.txt"
to_crlf LICENSE "$dist/LICENSE.txt"
to_crlf "$build/cmake/THIRD-PARTY-NOTICES.txt" "$dist/THIRD-PARTY-NOTICES.txt"
log "done: $dist ($(du -sh "$dist" | cut -f1))"

# --- The zip ---------------------------------------------------------------
if [ "$with_zip" = yes ]; then
  version=$(cat "$build/cmake/version.txt")
  name=brindlecast-$version-windows-x64
  rm -f "$build"/brindlecast-*-windows-x64.zip
  python3 windows/make_zip.py "$dist" "$name" "$build/$name.zip"
  log "done: $build/$name.zip ($(du -h "$build/$name.zip" | cut -f1))"
fi
