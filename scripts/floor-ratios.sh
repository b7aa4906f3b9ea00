#!/usr/bin/env bash
# Per-edge times of one evaluation (bench/floor_bench.cpp: the product's
# methods 1-3 and the floor of method 1, a fresh random genome each time)
# from two builds of varnok_bench run in turn, ROUNDS rounds, on one CPU;
# prints each benchmark's median ns/edge for both, the ratio new/old (its
# range over the rounds), and each build's product over its floor.
#   bash scripts/floor-ratios.sh OLD_BENCH NEW_BENCH CPU ROUNDS [FILTER]
set -euo pipefail
old=${1:?old varnok_bench}
new=${2:?new varnok_bench}
cpu=${3:?a CPU}
rounds=${4:-3}
filter=${5:-'evaluation(Floor|Product)/'}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for round in $(seq "$rounds"); do
  for build in old new; do
    binary=$old
    [ "$build" = new ] && binary=$new
    taskset -c "$cpu" "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
      --benchmark_format=json >"$work/$build-$round.json" 2>/dev/null
  done
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys, re
work, rounds = sys.argv[1], int(sys.argv[2])
times = {"old": {}, "new": {}}
for build in times:
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{work}/{build}-{r}.json"))["benchmarks"]:
            name = b["name"].replace("/process_time", "")
            times[build].setdefault(name, []).append(b["per_edge"] * 1e9)
print("| benchmark | old ns/edge | new ns/edge | new/old (range) | old/floor | new/floor |")
print("|---|---|---|---|---|---|")
def floor_of(build, name):
    m = re.match(r"evaluationProduct/edges:(\d+)/kind:(\d+)/method:\d+", name)
    if not m: return None
    key = f"evaluationFloor/edges:{m[1]}/kind:{m[2]}"
    return statistics.median(times[build][key]) if key in times[build] else None
for name in times["new"]:
    o, n = times["old"].get(name), times["new"][name]
    if not o: continue
    ratios = [b / a for a, b in zip(o, n)]
    cells = [f"{statistics.median(o):.1f}", f"{statistics.median(n):.1f}",
             f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})"]
    for build, t in (("old", o), ("new", n)):
        f = floor_of(build, name)
        cells.append(f"{statistics.median(t) / f:.2f}" if f else "")
    print(f"| {name} | " + " | ".join(cells) + " |")
PY
