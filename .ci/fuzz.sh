#!/usr/bin/env bash
# CI: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each one for a
# short while from its committed seed corpus. Any finding fails the run; the
# input that caused it is kept in the artifact folder printed at the end.
#   FUZZ_SECONDS   seconds per target (default 15; four targets)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-15}"
cxx="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$cxx" ] || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  tools/install_packages.sh clang libclang-rt-dev
  cxx="$(command -v clang++)"
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# The compiler through CXX: it counts only when build-fuzz/ is first made, so
# a later run does not see a "changed" compiler and start the build afresh.
CXX="$cxx" cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRINDLECAST_FUZZ=ON -DBRINDLECAST_TESTS=OFF -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work/corpus"' EXIT
status=0
for target in column_reply extract path_rules csv_writer; do
  mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  if ! build-fuzz/fuzz/"$target"_fuzzer -max_total_time="$seconds" -timeout=60 \
      -entropic_scale_per_exec_time=1 -len_control=0 -max_len=1024 -print_final_stats=1 -artifact_prefix="$work/artifacts/$target/" \
      "$work/corpus/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    status=1
    tail -n 60 "$work/$target.log" >&2
    echo "fuzz: $target FAILED; inputs kept in $work/artifacts/$target" >&2
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/$target.log" | tail -n 1)
  echo "fuzz: $target ok: $runs runs, $cov"
done
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
