#!/usr/bin/env bash
# Whole runs of two builds of the command at the end of which the report is
# written (population 10, 2 generations, method 1, --seed 1) on generated
# sparse networks, in turn, A then B, for the byte identity of the two
# result files (the run-time line aside) and of standard output, and the
# wall time of each run.
#   bash scripts/report-table.sh VARNOK_A VARNOK_B CPUS QUIET_EDGES... -- KEPT_EDGES...
# e.g. bash scripts/report-table.sh build/release/varnok old/varnok 10,11 10000 100000 1000000 -- 10000 30000 100000
# QUIET_EDGES run with -q (nothing formatted for standard output); KEPT_EDGES
# send standard output through a pipe, whose bytes are counted and hashed
# (they grow with the square of the network: the report replays the trace
# for every two-node community). The time of the report alone is measured by
# varnok_bench --benchmark_filter=report.
set -euo pipefail
a=$(realpath "${1:?build A}")
b=$(realpath "${2:?build B}")
cpus=${3:?a taskset CPU list}
shift 3
quiet=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do quiet+=("$1"); shift; done
[ $# -gt 0 ] && shift
kept=("$@")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '0\n2\n0.8\n0.2\n10\n1\n' > "$work/run.par"
for edges in "${quiet[@]}" "${kept[@]}"; do
  [ -f "$work/e$edges.txt" ] || python3 "$root/scripts/sparse_networks.py" "$work" 2026 "$edges"
done

# Runs build $1 on e$2.txt with standard output to $3 (-q when "quiet");
# leaves the result files in $work/$4.*; prints the wall seconds.
run() {
  local varnok=$1 edges=$2 mode=$3 side=$4 start end
  start=$(date +%s.%N)
  if [ "$mode" = quiet ]; then
    (cd "$work" && taskset -c "$cpus" "$varnok" -q --seed 1 "e$edges.txt" run.par 2>/dev/null)
  else
    (cd "$work" && taskset -c "$cpus" "$varnok" --seed 1 "e$edges.txt" run.par 2>/dev/null |
      tee >(wc -c > "$work/$side.bytes") | sha256sum | cut -c1-16 > "$work/$side.hash")
  fi
  end=$(date +%s.%N)
  grep -v '^the used time: ' "$work/e$edges.txt_VARNOK_result.txt" > "$work/$side.report"
  mv "$work/e$edges.txt_community.txt" "$work/$side.community"
  awk -v s="$start" -v e="$end" 'BEGIN{printf "%.2f", e - s}'
}

echo "| edges | standard output | A wall s | B wall s | report | community file | standard output bytes |"
echo "|---|---|---|---|---|---|---|"
for mode in quiet kept; do
  if [ "$mode" = quiet ]; then sizes=("${quiet[@]}"); else sizes=("${kept[@]}"); fi
  for edges in "${sizes[@]}"; do
    ta=$(run "$a" "$edges" "$mode" A)
    tb=$(run "$b" "$edges" "$mode" B)
    same() { cmp -s "$work/A.$1" "$work/B.$1" && echo same || echo DIFFERENT; }
    bytes=""
    if [ "$mode" = kept ]; then
      sleep 0.2  # the byte count's process finishes after the pipe closes
      bytes="$(cat "$work/A.bytes") $( [ "$(cat "$work/A.hash")" = "$(cat "$work/B.hash")" ] &&
        [ "$(cat "$work/A.bytes")" = "$(cat "$work/B.bytes")" ] && echo same || echo DIFFERENT)"
    fi
    echo "| $edges | $mode | $ta | $tb | $(same report) | $(same community) | $bytes |"
  done
done
