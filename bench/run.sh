#!/usr/bin/env bash
# Benchmarks the conversion (bench/brindlecast_bench: extraction, folding and
# CSV output of one cycle) against `cat` and `cut` on generated inputs, and
# against its floor (bench/io_floor: the same reading, fresh memory and
# writing without the work, which bounds its time from below).
#
#   bench/run.sh [options]
#
#   --size SIZE     size of every input, with K, M or G suffix (default 1G)
#   --runs N        timed runs of each command on each file, after one
#                   warm-up run of each (default 5)
#   --files LIST    comma-separated kinds (default comma,tab,spaces,utf8,wide,warn;
#                   also longline, one line of SIZE, and longlines, lines of
#                   100 MiB: large, so only when asked for, with comma)
#   --linear        also time the comma file at 4 x SIZE, for the linearity check
#   --no-cut        leave out `cut` (about 6 s per GiB and run)
#   --settle S      seconds to wait before each run of ours and of the floor
#                   in the settled mode (default 5; see below)
#   --modes LIST    settled, back-to-back or both, in that order (default
#                   settled,back-to-back): back to back, nothing waits
#                   between runs; the ratios to cat and cut count there, the
#                   ratio to the floor in the settled mode
#   --data DIR      where inputs are generated and the CSVs written
#                   (default BUILD/bench-data; nothing there is committed)
#   --build DIR     the build folder (default build, as tools/setup.sh makes it)
#   --check FILE    time nothing: run the driver once on every file and record
#                   checksums of its standard output and its CSV in FILE; when
#                   FILE already exists, compare with it instead and fail on a
#                   difference. Also checks the comma file against `cut` and
#                   the numbering of every warning on the warn file.
#
# Every input is generated once and kept (again only when the generator
# changes); the files stay in the page cache between runs when memory
# allows, so what is timed is the work, not the disk. Times are wall-clock
# medians; peak memory is the largest "Maximum resident set size" that
# /usr/bin/time -v reported. Ours and the floor fill fresh memory; on a
# virtual machine that hands freed memory back to its host after a moment
# (free page reporting), memory touched again soon after another run freed
# it is much cheaper than memory touched later. The pause before each of
# their runs puts every run on the footing of a program started on its own
# (the settled mode), and there the commands run in turn, run by run (cat,
# cut, ours, floor, cat, ...), so that a change of load on the machine falls
# on all of them alike. Back to back, each command's runs follow one another
# (cat's, then cut's, ours', the floor's), so that each run of ours follows
# one of ours, as when a person converts one file after another; taking
# turns there would hand every run of the floor the memory that ours had
# just freed, and every run of ours the memory that cut's seconds had let
# go cold.
#
# Columns: median_s, MB/s (input bytes per second), x cat (time over cat's),
# cut/x (cut's time over this one), user/GiB (median user time per GiB of
# input: the process's own work, which the load of the machine and the
# system's copying and memory moves least), rss_MiB, budget (value bytes + 8
# bytes a value + 64 MiB, for ours), load (1-minute load average before the
# file).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
size=1G
runs=5
kinds=comma,tab,spaces,utf8,wide,warn
linear=0
with_cut=1
settle=5
modes=settled,back-to-back
data=""
build="$root/build"
check_file=""
column=3

while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) kinds=$2; shift 2 ;;
    --linear) linear=1; shift ;;
    --no-cut) with_cut=0; shift ;;
    --settle) settle=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --check) check_file=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

[ -n "$check_file" ] && check_file=$(realpath -m "$check_file")
build=$(realpath -m "$build")
[ -n "$data" ] || data="$build/bench-data"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "no build in $build: run tools/setup.sh first (or pass --build)" >&2
  exit 2
fi
cmake --build "$build" --target gen_input brindlecast_bench io_floor >/dev/null
gen="$build/bench/gen_input"
driver="$build/bench/brindlecast_bench"
floor="$build/bench/io_floor"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: apt-get install time)" >&2; exit 2; }

mkdir -p "$data"
cd "$data"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bytes_of() {  # SIZE with suffix -> bytes
  local n=${1%[KkMmGg]} shift=0
  case "$1" in *[Kk]) shift=10 ;; *[Mm]) shift=20 ;; *[Gg]) shift=30 ;; esac
  echo $(( n << shift ))
}

times_four() {  # 1G -> 4G
  local n=${1%[KkMmGg]}
  echo "$(( n * 4 ))${1#"$n"}"
}

# Generates input KIND of SIZE unless it is there already; prints its name.
input_file() {
  local kind=$1 sz=$2 f="$1-$2.txt"
  if [ ! -f "$f" ] || [ "$root/bench/gen_input.cc" -nt "$f" ]; then
    echo "generating $f ..." >&2
    nice -n 19 "$gen" "$kind" "$sz" "$f.part"
    mv "$f.part" "$f"
  fi
  echo "$f"
}

load() { cut -d' ' -f1 /proc/loadavg; }

# The CSV that the driver writes for input F (and the "-New" one that a
# leftover would cause); removed before each run, so every run does the same.
remove_csv() { rm -f "${1%.txt}_Col$column.csv" "${1%.txt}_Col$column-New.csv"; }

# Runs a command with standard output to /dev/null; sets `elapsed` (s),
# `user` (its user time, s) and `rss_kb`. Its standard error is kept in $tmp/err.
measure() {
  local t0 t1
  t0=$EPOCHREALTIME
  if ! /usr/bin/time -v -o "$tmp/time" "$@" >/dev/null 2>"$tmp/err"; then
    echo "failed: $*" >&2
    cat "$tmp/err" "$tmp/time" >&2
    exit 1
  fi
  t1=$EPOCHREALTIME
  elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
  rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time")
  user=$(awk -F': ' '/User time \(seconds\)/ { print $2 }' "$tmp/time")
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

cut_command() {  # the nearest `cut` for each kind of input
  case "$1" in
    tab*) echo "cut -f$column" ;;
    spaces*) echo "cut -d' ' -f$column" ;;
    *) echo "cut -d, -f$column" ;;
  esac
}

# ---------------------------------------------------------------- check mode
if [ -n "$check_file" ]; then
  : >"$tmp/sums"
  files=()
  for kind in ${kinds//,/ }; do files+=("$(input_file "$kind" "$size")"); done
  [ "$linear" = 1 ] && files+=("$(input_file comma "$(times_four "$size")")")
  for f in "${files[@]}"; do
    remove_csv "$f"
    "$driver" "$f" "$column" >"$tmp/stdout" 2>"$tmp/err"
    csv="${f%.txt}_Col$column.csv"
    csv_sum=-
    [ -f "$csv" ] && csv_sum=$(sha256sum <"$csv" | cut -c1-64)
    echo "$f stdout $(sha256sum <"$tmp/stdout" | cut -c1-64) csv $csv_sum" >>"$tmp/sums"
    case "$f" in
      comma-*)  # the same column through cut, folded as the program folds
        if [ "$csv_sum" != "$(cut -d, -f$column "$f" | awk -v n="$(wc -l <"$f")" '
            BEGIN { k = int((n + 999999) / 1000000); if (k < 1) k = 1 }
            { printf "%s%s", $0, (NR % k == 0 || NR == n) ? "\r\n" : "," }' |
            sha256sum | cut -c1-64)" ]; then
          echo "MISMATCH: $csv differs from cut's column $column" >&2; exit 1
        fi ;;
      warn-*)  # one warning per line, numbered 1, 2, 3, ... then no data
        if ! awk -v n="$(wc -l <"$f")" '
            NR <= n && $0 != "⚠️ Line " NR " has fewer columns than expected. Skipped." { bad = 1; exit }
            END { if (bad || NR != n + 1 || $0 != "⚠️ No valid data found in selected column.") exit 1 }' \
            "$tmp/stdout"; then
          echo "MISMATCH: warnings for $f are not one per line in order" >&2; exit 1
        fi ;;
    esac
    remove_csv "$f"
    echo "checked $f: $(cat "$tmp/err")" >&2
  done
  if [ -f "$check_file" ]; then
    if diff "$check_file" "$tmp/sums"; then
      echo "output identical to $check_file"
    else
      echo "OUTPUT DIFFERS from $check_file" >&2; exit 1
    fi
  else
    cp "$tmp/sums" "$check_file"
    echo "checksums written to $check_file"
  fi
  exit 0
fi

# ---------------------------------------------------------------- timing mode
tools=(cat)
[ "$with_cut" = 1 ] && tools+=(cut)
tools+=(ours floor)

# Times every tool on file $1 ($runs runs after a warm-up), pausing $2
# seconds before each run of ours and of the floor; fills med[tool],
# rss[tool], budget (bytes the values may take, plus 64 MiB) and kernel.
# The floor is given the value store's size and the CSV's size from ours'
# warm-up. With a pause, the commands take turns run by run; without one,
# each command's runs follow one another (see the top of this file).
declare -A med med_user rss
kernel=?
memory_mib=0
output_mib=0
declare -A all all_user
time_file() {
  local f=$1 pause=$2 tool r
  all=()
  all_user=()
  memory_mib=0
  output_mib=0
  for tool in "${tools[@]}"; do all[$tool]=""; all_user[$tool]=""; rss[$tool]=0; done
  if [ "$pause" = 0 ]; then
    for tool in "${tools[@]}"; do
      for r in $(seq 0 "$runs"); do run_tool "$f" "$tool" "$r" 0; done
    done
  else
    for r in $(seq 0 "$runs"); do  # run 0 is the warm-up
      for tool in "${tools[@]}"; do run_tool "$f" "$tool" "$r" "$pause"; done
    done
  fi
  remove_csv "$f"
  for tool in "${tools[@]}"; do
    med[$tool]=$(echo "${all[$tool]}" | median)
    med_user[$tool]=$(echo "${all_user[$tool]}" | median)
  done
}

# One run of `tool` on file $1, run number $3 (0: the warm-up, not
# counted), after a pause of $4 seconds for ours and the floor.
run_tool() {
  local f=$1 tool=$2 r=$3 pause=$4
  case $tool in
    cat) measure cat "$f" ;;
    cut) eval "measure $(cut_command "$f") \"\$f\"" ;;
    ours) remove_csv "$f"; sleep "$pause"; measure "$driver" "$f" "$column" ;;
    floor) sleep "$pause"; measure "$floor" "$f" "$memory_mib" "$output_mib" "$tmp/floor.out"
           rm -f "$tmp/floor.out" ;;
  esac
  if [ "$tool" = ours ] && [ "$r" = 0 ]; then
    local count value_bytes csv="${f%.txt}_Col$column.csv"
    read -r count value_bytes < <(sed -n 's/^values=\([0-9]*\) value_bytes=\([0-9]*\).*/\1 \2/p' "$tmp/err")
    kernel=$(sed -n 's/.* kernel=\([^ ]*\).*/\1/p' "$tmp/err")
    budget=$(( value_bytes + 8 * count + (64 << 20) ))
    long_budget=$(( value_bytes + (64 << 20) ))  # for the long-line kinds
    # The value store: the bytes, one length byte a value, and 8 bytes
    # for every 64 values.
    memory_mib=$(( (value_bytes + count + count / 8 + (1 << 20) - 1) >> 20 ))
    output_mib=0
    [ -f "$csv" ] && output_mib=$(( ($(stat -c %s "$csv") + (1 << 20) - 1) >> 20 ))
  fi
  [ "$r" = 0 ] && return
  all[$tool]+=" $elapsed"
  all_user[$tool]+=" $user"
  [ "$rss_kb" -gt "${rss[$tool]}" ] && rss[$tool]=$rss_kb
  return 0
}

row() {  # file tool bytes load
  local f=$1 tool=$2 bytes=$3 m=${med[$2]} b="-" cutx="-"
  [ "$tool" = ours ] && b=$(( budget >> 20 ))
  [ "$with_cut" = 1 ] && cutx=$(awk -v c="${med[cut]}" -v m="$m" 'BEGIN { printf "%.1f", c / m }')
  printf "%-16s %-5s %8.3f %9.0f %7.2f %7s %8.3f %9d %9s %6s\n" "$f" "$tool" "$m" \
    "$(awk -v n="$bytes" -v m="$m" 'BEGIN { print n / m / 1e6 }')" \
    "$(awk -v c="${med[cat]}" -v m="$m" 'BEGIN { print m / c }')" \
    "$cutx" "$(awk -v n="$bytes" -v u="${med_user[$tool]}" 'BEGIN { print u * 1073741824 / n }')" \
    $(( ${rss[$tool]} >> 10 )) "$b" "$4"
}

# ratio A B -> A / B
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# at_most X LIMIT -> 1 when X <= LIMIT
at_most() { awk -v x="$1" -v l="$2" 'BEGIN { print (x <= l) ? 1 : 0 }'; }

echo "brindlecast benchmark: column $column, $runs runs after a warm-up, medians"
echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(load)"
header=$(printf "%-16s %-5s %8s %9s %7s %7s %8s %9s %9s %6s" file tool median_s MB/s "x cat" "cut/x" user/GiB rss_MiB budget load)

# Medians by "mode file": of ours, cat, cut and the floor.
declare -A ours_s cat_s cut_s floor_s ours_mbs
results=()  # "text|ok" of targets found while timing
fails=0
verdict() {  # text ok
  if [ "$2" = 1 ]; then echo "  PASS  $1"; else echo "  FAIL  $1"; fails=$((fails + 1)); fi
}
rss_ok=1

files=()
for kind in ${kinds//,/ }; do files+=("$(input_file "$kind" "$size")"); done
[ "$linear" = 1 ] && files+=("$(input_file comma "$(times_four "$size")")")

for mode in ${modes//,/ }; do
  case $mode in
    settled) pause=$settle; echo; echo "Settled: a ${settle} s pause before each run of ours and of the floor" ;;
    back-to-back) pause=0; echo; echo "Back to back: no pause between runs" ;;
    *) echo "unknown mode: $mode (settled or back-to-back)" >&2; exit 2 ;;
  esac
  echo "$header"
  for f in "${files[@]}"; do
    bytes=$(stat -L -c %s "$f")
    l=$(load)
    time_file "$f" "$pause"
    for tool in "${tools[@]}"; do row "$f" "$tool" "$bytes" "$l"; done
    ours_s[$mode $f]=${med[ours]}
    cat_s[$mode $f]=${med[cat]}
    cut_s[$mode $f]=${med[cut]:-}
    floor_s[$mode $f]=${med[floor]}
    ours_mbs[$mode $f]=$(awk -v n="$bytes" -v m="${med[ours]}" 'BEGIN { print n / m / 1e6 }')
    [ $(( ${rss[ours]} << 10 )) -le "$budget" ] || rss_ok=0
    case "$f" in
      longline-*|longlines-*)
        results+=("$(awk -v r="${rss[ours]}" -v b="$long_budget" -v k="${f%%-*}" -v mode="$mode" 'BEGIN { printf "%s: peak memory %.0f MiB, %s (target <= value bytes + 64 MiB = %.0f MiB)|%d", k, r / 1024, mode, b / 1048576, (r * 1024 <= b) }')") ;;
    esac
  done
done
echo "load at the end: $(load)"
echo "kernel: $kernel"

echo
echo "Targets"
c="comma-$size.txt"
b="back-to-back"
if [ -n "${ours_s[$b $c]:-}" ]; then
  x=$(ratio "${ours_s[$b $c]}" "${cat_s[$b $c]}")
  verdict "comma: ours / cat = $x back to back (target <= 2.5)" "$(at_most "$x" 2.5)"
  if [ "$with_cut" = 1 ]; then
    x=$(ratio "${cut_s[$b $c]}" "${ours_s[$b $c]}")
    verdict "comma: cut / ours = $x back to back (target >= 8)" "$(at_most 8 "$x")"
  fi
fi
for f in "${files[@]}"; do
  case "$f" in
    comma-*) ;;
    longline-*|longlines-*)  # within 2 x the per-byte time of comma
      [ -n "${ours_mbs[$b $f]:-}" ] && [ -n "${ours_mbs[$b $c]:-}" ] || continue
      x=$(ratio "${ours_mbs[$b $c]}" "${ours_mbs[$b $f]}")
      verdict "${f%%-*}: per-byte time = $x x comma's back to back (target <= 2)" "$(at_most "$x" 2)" ;;
    *)
      [ -n "${ours_s[$b $f]:-}" ] || continue
      x=$(ratio "${ours_s[$b $f]}" "${cat_s[$b $f]}")
      verdict "${f%-$size.txt}: ours / cat = $x back to back (target <= 4)" "$(at_most "$x" 4)" ;;
  esac
done
for f in "${files[@]}"; do
  [ -n "${ours_s[settled $f]:-}" ] || continue
  x=$(ratio "${ours_s[settled $f]}" "${floor_s[settled $f]}")
  verdict "${f%.txt}: ours / floor = $x settled (target <= 1.3)" "$(at_most "$x" 1.3)"
done
for r in "${results[@]}"; do verdict "${r%|*}" "${r##*|}"; done
big="comma-$(times_four "$size").txt"
for mode in ${modes//,/ }; do
  if [ -n "${ours_s[$mode $big]:-}" ] && [ -n "${ours_s[$mode $c]:-}" ]; then
    x=$(ratio "${ours_s[$mode $big]}" "${ours_s[$mode $c]}")
    verdict "linear: $big takes $x x the time of $c, $mode (target <= 4.4)" "$(at_most "$x" 4.4)"
  fi
done
verdict "peak memory of ours within budget (value bytes + 8 per value + 64 MiB) on every file" "$rss_ok"
echo
echo "The floor: reading, fresh memory and writing alone (what no conversion avoids)"
for mode in ${modes//,/ }; do
  for f in "${files[@]}"; do
    printf "  %-12s %-16s %s\n" "$mode" "$f" "$(awk -v m="${ours_s[$mode $f]}" -v fl="${floor_s[$mode $f]}" -v c="${cat_s[$mode $f]}" \
      'BEGIN { printf "floor = %.2f x cat, ours = %.2f x floor", fl / c, m / fl }')"
  done
done
[ "$fails" = 0 ]
