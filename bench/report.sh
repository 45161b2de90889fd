#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another, and prints one
# table of the figures they report, with the machine's core count. Each
# program's own output is kept beside it as <program>.log.
#
#   bench/report.sh [bench folder]    (default: build/release/bench)
set -euo pipefail

dir="${1:-build/release/bench}"
if [ ! -d "$dir" ]; then
  echo "no benchmark folder: $dir" >&2
  exit 1
fi

# Every program of the folder runs; the table below reads the figures of
# the ones it knows and shows "n/a" for a figure whose program is missing
# or printed none.
shopt -s nullglob
programs=("$dir"/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no benchmark programs in $dir" >&2
  exit 1
fi
rm -f "$dir"/*_bench.log
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "bench: running $name" >&2
  if ! "$program" >"$dir/$name.log" 2>&1; then
    echo "bench: $name failed (see $dir/$name.log)" >&2
  fi
done

# The first match of a sed expression in a program's output; "n/a" when the
# program printed none.
pick() {
  local log="$dir/$1.log" value=""
  if [ -f "$log" ]; then value=$(sed -n -E "$2" "$log" | head -n 1 || true); fi
  echo "${value:-n/a}"
}

# Monitor figures of engine_bench, per interval: "<percent>|<monitor s>|<cpu s>".
monitor() {
  local log="$dir/engine_bench.log"
  [ -f "$log" ] || { echo "n/a"; return; }
  awk -v want="$1" '
    /concurrent mobile runs/ { match($0, /monitor every [0-9]+ ms/); every = substr($0, RSTART + 14, RLENGTH - 17) }
    /monitor CPU:/ && every == want {
      split($0, a, " "); print a[NF - 3] "|" a[3] "|" a[6]; found = 1; exit
    }
    END { if (!found) print "n/a" }' "$log"
}

interp=$(pick engine_bench 's/.*interpreter: ([0-9.]+) us\/command, direct calls: ([0-9.]+) us\/command, ratio ([0-9.]+)x.*/\3x|\1 us per command interpreted, \2 us called directly/p')
tap=$(pick adb_bench 's/^Tap +([0-9.]+ ms) +([0-9.]+ ms) +([0-9.]+x).*/\3|median \1 ours, \2 adb CLI/p')
shot=$(pick adb_bench 's/^CaptureScreen \(([^)]*)\) +([0-9.]+ ms) +([0-9.]+ ms) +([0-9.]+x).*/\4|median \2 ours, \3 adb CLI, \1 PNG/p')
match=$(pick imageutils_bench 's/.*MatchTemplateFromBytes \/ bare OpenCV \(([^)]*)\): ([0-9.]+x).*/\2|\1/p')
match_on() {
  pick imageutils_bench "s/.*MatchTemplate \/ bare OpenCV \(([^)]*)\) on $1 workers?: ([0-9.]+x) \(([0-9.]+) ms ours, ([0-9.]+) ms bare\).*/\2|\3 ms ours, \4 ms one OpenCV call, \1, decoded screen/p"
}
# The figures are those of alternating pairs with the bare call, which a
# shared machine disturbs far less than the ratio of two separate runs; the
# separate runs' ratio stays in the detail.
paired_on() {
  pick imageutils_bench "s/.*on $1 workers?, paired: ([-+][0-9.]+ ms) per search, ([0-9.]+x) \(median of ([0-9]+) alternating pairs.*/\2|\1 per search, median of \3 alternating pairs/p"
}
match_paired() {
  local separate paired
  separate=$(match_on "$1")
  paired=$(paired_on "$1")
  if [ "$separate" != "n/a" ] && [ "$paired" != "n/a" ]; then
    echo "$paired; separate runs ${separate%%|*}, ${separate#*|}"
  else
    echo "$separate"
  fi
}
match_1=$(match_paired 1)
match_4=$(match_paired 4)
match_8=$(match_paired 8)
find_object=$(pick find_object_bench 's/.*find_object \/ adb CLI \+ bare OpenCV \(([^)]*)\): ([0-9.]+x) \(([0-9.]+ ms) ours, ([0-9.]+ ms) bare\).*/\2|median \3 ours, \4 adb CLI + OpenCV, \1/p')
ocr=$(pick ocr_bench 's/.*ImageToString \/ bare tesseract \(([^)]*)\): ([0-9.]+x).*/\2|\1/p')
parallel=$(pick ocr_bench 's/.*four in parallel \/ one at a time \(([^)]*)\): ([0-9.]+x).*/\2|four recognitions at once against one at a time, \1/p')
mon_1s=$(monitor 1000)
mon_10ms=$(monitor 10)
rss_warm=$(pick memory_bench 's/^resident after warm-up: ([0-9]+) KiB.*/\1 KiB|after a few runs/p')
rss_same=$(pick memory_bench 's/^resident after ([0-9]+) runs on one identifier: ([0-9]+) KiB \(([^;]+); ([0-9]+) entries kept\).*/\3|one record kept, with \4 log entries/p')
rss_diff=$(pick memory_bench 's/^resident after ([0-9]+) runs on different identifiers: ([0-9]+) KiB \(([^;]+); ([0-9]+) entries kept\).*/\3|\1 records kept, \4 log entries/p')
bridge=$(pick ui_bench 's/^bridge round trip: ([0-9.]+) us per call \((.*)\)$/\1 us|\2/p')
bridge_raw=$(pick ui_bench 's/^bridge round trip, one-write HTTP client: ([0-9.]+) us per call \((.*)\)$/\1 us|\2/p')
status_events=$(pick ui_bench 's/^status events with ([0-9]+) devices running: ([0-9.]+) events\/s, ([0-9.]+) device updates\/s, ([0-9.]+) log entries\/s \((.*)\)$/\2 per s|\3 device entries\/s, \4 log entries\/s, \5/p')
builder=$(pick ui_bench 's/^builder: 500-block macro loaded and laid out in ([0-9]+) ms \((.*)\)$/\1 ms|\2, from opening the builder to the last block placed/p')
rss_record=$(pick memory_bench 's/^resident per kept record: ([0-9.]+) KiB.*/\1 KiB|a finished run record with its 100-entry log/p')

# "value|detail", or "n/a".
row() {
  local name="$1" figure="${2%%|*}" detail=""
  [[ "$2" == *"|"* ]] && detail="${2#*|}"
  printf '| %-52s | %-14s | %s |\n' "$name" "$figure" "$detail"
}

monitor_row() {
  local name="$1" figures="$2"
  if [ "$figures" = "n/a" ]; then
    row "$name" "n/a"
    return
  fi
  IFS='|' read -r percent used total <<<"$figures"
  row "$name" "$percent of CPU|${used} s monitor of ${total} s process CPU"
}

cores=$(nproc)
echo
echo "Benchmark report: $(uname -m), ${cores} cores, release build ($dir)"
echo
printf '| %-52s | %-14s | %s |\n' "measure" "figure" "detail"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..54})" "$(printf -- '-%.0s' {1..16})" "--------"
row "interpreter overhead: interpreted / direct calls" "$interp"
row "tap: ours / adb CLI" "$tap"
row "screenshot: ours / adb CLI" "$shot"
row "template matching: ours / bare OpenCV" "$match"
row "matching, 1 worker: ours / bare OpenCV" "$match_1"
row "matching, 4 workers: ours / bare OpenCV" "$match_4"
row "matching, 8 workers: ours / bare OpenCV" "$match_8"
row "find_object, fake emulator: ours / CLI + OpenCV" "$find_object"
row "OCR: ours / bare tesseract" "$ocr"
row "parallel OCR scaling (throughput)" "$parallel"
monitor_row "monitor cost, 100 concurrent runs, every 1 s" "$mon_1s"
monitor_row "monitor cost, 100 concurrent runs, every 10 ms" "$mon_10ms"
row "resident memory after warm-up" "$rss_warm"
row "resident memory growth, 100 runs, one identifier" "$rss_same"
row "resident memory growth, 100 runs, 100 identifiers" "$rss_diff"
row "resident memory per kept run record" "$rss_record"
row "bridge round trip per call (page, loopback)" "$bridge"
row "bridge round trip per call (raw client, loopback)" "$bridge_raw"
row "status events to the page, 20 devices running" "$status_events"
row "builder: load and lay out a 500-block macro" "$builder"
