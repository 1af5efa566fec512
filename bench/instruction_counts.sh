#!/usr/bin/env bash
# Guards our own work per byte: counts the instructions that the benchmark
# driver (bench/brindlecast_bench, column 3) runs on a small generated file
# of each kind, under valgrind, and compares each count with its line in
# bench/instruction_counts.txt. Fails when a count is more than 3 % above
# its baseline. Instruction counts do not depend on the load of the machine,
# so this runs anywhere in about a minute; they do depend on the compiler,
# the build type and the vector kernel (valgrind runs AVX2 at most), so the
# baseline holds a line per kernel and kind.
#
#   bench/instruction_counts.sh [--build DIR] [--update]
#
#   --build DIR   the build folder (default build, as tools/setup.sh makes it)
#   --update      write the counts of this machine's kernel into the
#                 baseline instead of comparing (commit it with the reason)
#
# Prints, for each kind: the baseline, the count, the change in per cent and
# the instructions per input byte.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
baseline="$root/bench/instruction_counts.txt"
update=0
size=16M
column=3
kinds="comma tab spaces utf8 wide warn"
limit_percent=3

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --update) update=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

"$root/tools/install_packages.sh" valgrind
build=$(realpath -m "$build")
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "no build in $build: run tools/setup.sh first (or pass --build)" >&2
  exit 2
fi
cmake --build "$build" --target gen_input brindlecast_bench >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Counts the driver's instructions on input kind $1; sets `count` and `kernel`.
count_kind() {
  local f="$tmp/$1.txt"
  "$build/bench/gen_input" "$1" "$size" "$f"
  # callgrind counts every instruction the process runs, the start-up and
  # the dynamic linker included, and simulates no cache: the count is the
  # same from run to run.
  if ! valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$tmp/valgrind" \
      "$build/bench/brindlecast_bench" "$f" "$column" >/dev/null 2>"$tmp/err"; then
    echo "the driver failed on $1:" >&2
    cat "$tmp/err" "$tmp/valgrind" >&2
    exit 1
  fi
  count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/valgrind")
  kernel=$(sed -n 's/.* kernel=\([^ ]*\).*/\1/p' "$tmp/err")
  bytes=$(stat -c %s "$f")
  rm -f "$f" "$tmp/${1}_Col$column.csv" "$tmp/${1}_Col$column-New.csv"
}

fails=0
printf "%-7s %-8s %12s %12s %8s %8s\n" kind kernel baseline count change "per byte"
: >"$tmp/new"
for kind in $kinds; do
  count_kind "$kind"
  echo "$kernel $kind $count" >>"$tmp/new"
  base=$(awk -v k="$kernel" -v n="$kind" '$1 == k && $2 == n { print $3 }' "$baseline")
  per_byte=$(awk -v c="$count" -v b="$bytes" 'BEGIN { printf "%.2f", c / b }')
  if [ -z "$base" ]; then
    printf "%-7s %-8s %12s %12s %8s %8s\n" "$kind" "$kernel" - "$count" - "$per_byte"
    [ "$update" = 1 ] || { echo "  no baseline for $kernel $kind (--update writes one)"; fails=$((fails + 1)); }
    continue
  fi
  change=$(awk -v c="$count" -v b="$base" 'BEGIN { printf "%+.1f%%", (c - b) * 100 / b }')
  printf "%-7s %-8s %12s %12s %8s %8s\n" "$kind" "$kernel" "$base" "$count" "$change" "$per_byte"
  if [ "$update" = 0 ] &&
      awk -v c="$count" -v b="$base" -v l="$limit_percent" 'BEGIN { exit !(c > b * (1 + l / 100)) }'; then
    echo "  FAIL: $kind takes more than $limit_percent % more instructions than its baseline"
    fails=$((fails + 1))
  fi
done

if [ "$update" = 1 ]; then
  # Keeps the comments and the other kernels' lines; replaces this one's.
  awk -v k="$kernel" '/^#/ || NF == 0 || $1 != k' "$baseline" >"$tmp/baseline"
  cat "$tmp/new" >>"$tmp/baseline"
  cp "$tmp/baseline" "$baseline"
  echo "baseline written to ${baseline#"$root"/}: commit it with the reason"
  exit 0
fi
if [ "$fails" -gt 0 ]; then
  echo "$fails of the counts are above their baseline (${baseline#"$root"/})" >&2
  exit 1
fi
echo "every count within $limit_percent % of its baseline"
