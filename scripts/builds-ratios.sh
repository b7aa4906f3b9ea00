#!/usr/bin/env bash
# Per-edge times of one evaluation (bench/floor_bench.cpp) from several
# builds of varnok_bench, run in turn in each round on one CPU, so that a
# drift of the machine's speed hits every build alike. Prints each build's
# median ns/edge per benchmark, its ratio to the first build (median and
# range of the round-by-round ratios) and its product over its own floor.
#   bash scripts/builds-ratios.sh [-t SECONDS] CPU ROUNDS FILTER BENCH [BENCH ...]
# -t: each benchmark's minimum time (0.5 s unless given; the 10^7-edge ones
# run only twice in 0.5 s, too few for a steady figure).
set -euo pipefail
min_time=0.5
if [ "${1:-}" = -t ]; then
  min_time=${2:?seconds}
  shift 2
fi
cpu=${1:?a CPU}
rounds=${2:?rounds}
filter=${3:?a benchmark filter}
shift 3
[ $# -ge 1 ] || { echo "no varnok_bench given" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq "$rounds"); do
  index=0
  for binary in "$@"; do
    taskset -c "$cpu" "$binary" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
      --benchmark_format=json >"$work/$index-$round.json" 2>/dev/null
    index=$((index + 1))
  done
done
python3 - "$work" "$rounds" "$@" <<'PY'
import json, statistics, sys, re
work, rounds, binaries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = []
for index in range(len(binaries)):
    runs = {}
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{work}/{index}-{r}.json"))["benchmarks"]:
            runs.setdefault(b["name"].replace("/process_time", ""), []).append(b["per_edge"] * 1e9)
    times.append(runs)
def floor_key(name):
    m = re.match(r"evaluationProduct/edges:(\d+)/kind:(\d+)/method:\d+", name)
    return f"evaluationFloor/edges:{m[1]}/kind:{m[2]}" if m else None
print("| benchmark | build | ns/edge | /first (range) | product/floor (range) |")
print("|---|---|---|---|---|")
for name in times[0]:
    for index, binary in enumerate(binaries):
        t = times[index].get(name)
        if not t: continue
        ratios = [b / a for a, b in zip(times[0][name], t)]
        cells = [f"{statistics.median(t):.1f}",
                 f"{statistics.median(ratios):.3f} ({min(ratios):.3f}-{max(ratios):.3f})"]
        key = floor_key(name)
        if key and key in times[index]:
            over = [p / f for p, f in zip(t, times[index][key])]
            cells.append(f"{statistics.median(over):.3f} ({min(over):.3f}-{max(over):.3f})")
        else:
            cells.append("")
        print(f"| {name} | {binary} | " + " | ".join(cells) + " |")
PY
