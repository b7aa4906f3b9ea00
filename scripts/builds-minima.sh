#!/usr/bin/env bash
# The least and the median per-edge time over ROUNDS rounds of each
# benchmark that FILTER selects, for several builds of varnok_bench run in
# turn on one CPU. On a busy machine the least of a few short rounds moves
# less than the median: interference only ever adds time.
#   bash scripts/builds-minima.sh CPU ROUNDS FILTER BENCH [BENCH ...]
set -euo pipefail
cpu=${1:?a CPU}
rounds=${2:?rounds}
filter=${3:?a benchmark filter}
shift 3
[ $# -ge 1 ] || { echo "no varnok_bench given" >&2; exit 2; }
for round in $(seq "$rounds"); do
  for binary in "$@"; do
    taskset -c "$cpu" "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.3 \
      --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    print(sys.argv[1], b["name"].replace("/process_time", ""), b["per_edge"] * 1e9)
' "$binary"
  done
done | python3 -c '
import collections, statistics, sys
times = collections.defaultdict(list)
for line in sys.stdin:
    binary, name, ns = line.split()
    times[(name, binary)].append(float(ns))
print("| benchmark | build | least ns/edge | median |")
print("|---|---|---|---|")
for (name, binary), ns in sorted(times.items()):
    print(f"| {name} | {binary} | {min(ns):.2f} | {statistics.median(ns):.2f} |")
'
