#!/usr/bin/env bash
# Benchmarks the Windows program under Wine against the same measures on
# Linux: the benchmark driver (bench/brindlecast_bench) and the floor
# (bench/io_floor) cross-compiled for Windows, Wine's start-up (the driver on
# a file of 1 KiB), and the real brindlecast.exe through Wine's open-file
# dialog, several cycles in one process (bench/wine_cycles.py); on Linux the
# same two and the real build/brindlecast through the Tk dialog. Wine is not
# Windows: the figures show the Windows code paths as Wine runs them.
#
#   bench/windows.sh [--size SIZE] [--runs N] [--cycles N] [--column N] [--settle S]
#
#   --size SIZE   the comma file's size, with K, M or G suffix (default 1G)
#   --runs N      timed runs of each command, after a warm-up (default 3)
#   --cycles N    cycles of the real program in one process (default 3)
#   --column N    the column (default 3)
#   --settle S    seconds of pause before each timed run of the driver and the
#                 floor (default 2), as the real program's cycles have the
#                 dialog's seconds between them: on a virtual machine that
#                 hands freed memory back to its host, fresh memory costs more
#                 after a pause, so the floor is taken in the cycles' mode
#
# Builds what it needs (windows/build.sh, the Windows benchmark tools in
# build-win/cmake, the Linux ones in build/), installs Wine, Xvfb and xdotool
# when missing, and runs in a Wine prefix of its own, in which Wine's windows
# are unmanaged: Wine waits up to 2 s for a window manager to withdraw every
# window it hides, and Xvfb has none (a desktop's takes care of it at once).
#
# Times are medians, wall and processor (user plus system, which the load
# moves less); "work" is a command's time less Wine's start-up (the same
# command on 1 KiB). The driver's and the floor's runs take turns.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
size=1G
runs=3
cycles=3
column=3
settle=2
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --column) column=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

"$root/tools/install_packages.sh" wine wine64 xvfb xdotool x11-utils python3 time

cd "$root"
windows/build.sh >&2
cmake -S . -B build-win/cmake -DBRINDLECAST_BENCH=ON >/dev/null
cmake --build build-win/cmake --target brindlecast_bench io_floor -j2 >/dev/null
[ -f build/CMakeCache.txt ] || tools/setup.sh >&2
cmake --build build --target gen_input brindlecast_bench io_floor brindlecast -j2 >/dev/null
win_driver=$root/build-win/cmake/bench/brindlecast_bench.exe
win_floor=$root/build-win/cmake/bench/io_floor.exe

data=$root/build-win/bench-data
mkdir -p "$data"
input=$data/comma-$size.txt
if [ ! -f "$input" ] || [ bench/gen_input.cc -nt "$input" ]; then
  build/bench/gen_input comma "$size" "$input.part"
  mv "$input.part" "$input"
fi
small=$data/comma-1K.txt
build/bench/gen_input comma 1K "$small"

tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
# One server for the whole run, so that no command pays for starting it.
wineserver -p

csv_of() { echo "${1%.txt}_Col$column.csv"; }
remove_csv() { rm -f "$(csv_of "$1")" "${1%.txt}_Col$column-New.csv"; }

# "<wall> <processor>" seconds of a command, after the pause (its output
# thrown away; its standard error in $tmp/err).
timed() {
  sleep "$settle"
  if ! /usr/bin/time -f "%e %U %S" -o "$tmp/time" "$@" >/dev/null 2>"$tmp/err"; then
    echo "failed: $*" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$tmp/time"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# The floor's sizes from a run of the driver (as bench/run.sh takes them).
remove_csv "$input"
build/bench/brindlecast_bench "$input" "$column" >/dev/null 2>"$tmp/err"
read -r count value_bytes < <(sed -n 's/^values=\([0-9]*\) value_bytes=\([0-9]*\).*/\1 \2/p' "$tmp/err")
memory_mib=$(( (value_bytes + count + count / 8 + (1 << 20) - 1) >> 20 ))
output_mib=$(( ($(stat -c %s "$(csv_of "$input")") + (1 << 20) - 1) >> 20 ))
remove_csv "$input"

declare -A all
keep() {  # keep NAME "<wall> <processor>"
  all[$1]+=" ${2% *}"
  all[$1_cpu]+=" ${2#* }"
}
for r in $(seq 0 "$runs"); do  # run 0 is the warm-up
  remove_csv "$small"
  s=$(timed wine "$win_driver" "$small" "$column")
  remove_csv "$input"
  d=$(timed wine "$win_driver" "$input" "$column")
  f=$(timed wine "$win_floor" "$input" "$memory_mib" "$output_mib" "$tmp/floor.out")
  rm -f "$tmp/floor.out"
  remove_csv "$input"
  ld=$(timed build/bench/brindlecast_bench "$input" "$column")
  lf=$(timed build/bench/io_floor "$input" "$memory_mib" "$output_mib" "$tmp/floor.out")
  rm -f "$tmp/floor.out"
  [ "$r" = 0 ] && continue
  keep start "$s"; keep driver "$d"; keep floor "$f"; keep ldriver "$ld"; keep lfloor "$lf"
done
remove_csv "$input"
remove_csv "$small"
declare -A med
for k in "${!all[@]}"; do med[$k]=$(echo "${all[$k]}" | median); done

echo "Real program under Wine, $cycles cycles in one process:"
python3 bench/wine_cycles.py "$root/build-win/dist/brindlecast.exe" "$input" "$column" "$cycles" |
  tee "$tmp/cycles"
remove_csv "$input"
cycle=$(sed -n 's/^median_cycle_s //p' "$tmp/cycles")
cycle_cpu=$(sed -n 's/^median_processor_s //p' "$tmp/cycles")
echo "Real program on Linux, $cycles cycles in one process:"
python3 bench/wine_cycles.py "$root/build/brindlecast" "$input" "$column" "$cycles" |
  tee "$tmp/cycles"
remove_csv "$input"
lcycle=$(sed -n 's/^median_cycle_s //p' "$tmp/cycles")
lcycle_cpu=$(sed -n 's/^median_processor_s //p' "$tmp/cycles")

echo
echo "comma-$size.txt, column $column: medians of $runs runs (s), each after $settle s;" \
  "load $(cut -d' ' -f1 /proc/loadavg)"
table() {  # table SUFFIX CYCLE LCYCLE: one measure's lines
  awk -v s="${med[start$1]}" -v d="${med[driver$1]}" -v f="${med[floor$1]}" -v c="$2" -v lc="$3" \
      -v ld="${med[ldriver$1]}" -v lf="${med[lfloor$1]}" 'BEGIN {
    dw = d - s; fw = f - s
    printf "%-34s %8.2f %8s\n", "start-up (driver on 1 KiB)", s, "-"
    printf "%-34s %8.2f %8.2f\n", "driver (work under Wine)", dw, ld
    printf "%-34s %8.2f %8.2f\n", "floor (work under Wine)", fw, lf
    printf "%-34s %8.2f %8.2f\n", "real program, a cycle", c, lc
    printf "%-34s %8.2f %8.2f\n", "driver / floor", dw / fw, ld / lf
    printf "%-34s %8.2f %8.2f\n", "real program / floor", c / fw, lc / lf
    printf "%-34s %8.2f %8.2f\n", "real program / driver", c / dw, lc / ld
    printf "%-34s %8.2f\n", "floor: Wine / Linux", fw / lf
  }'
}
printf "%-34s %8s %8s\n" "wall" "Wine" "Linux"
table "" "$cycle" "$lcycle"
printf "%-34s %8s %8s\n" "processor (user + system)" "Wine" "Linux"
table _cpu "$cycle_cpu" "$lcycle_cpu"
