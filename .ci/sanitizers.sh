#!/usr/bin/env bash
# CI: the whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report ends the process), in build-asan/.
# The end-to-end tests run the instrumented executable, so a sanitizer
# report there fails the test too: sanitizers exit with status 86, never
# with the program's own status 1.
# Leaks that Tcl/Tk itself leaves at exit are suppressed, and only those:
# see .ci/lsan-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh >/dev/null  # the packages; also keeps the normal build current

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"

export ASAN_OPTIONS="exitcode=86:detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
# The instrumented program needs longer to end (the leak check at exit
# walks Tcl/Tk's heap); how promptly Ctrl+C ends it is measured in the
# normal build.
export BRINDLECAST_PROMPT_LIMIT_FACTOR=5
export LSAN_OPTIONS="exitcode=86:suppressions=$PWD/.ci/lsan-suppressions.txt:print_suppressions=0"
# The fault tests push hundreds of megabytes through the slow instrumented
# program; they run on their own afterwards, so that they do not starve the
# timing of the other end-to-end tests.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -LE "faults|install"
ctest --test-dir build-asan --output-on-failure -L faults
