#!/usr/bin/env bash
# Measures a run on 8 CPUs against the same run on one of them, on a quiet
# machine and with other processes keeping CPUs busy (one busy loop per CPU,
# as another user's job would): football, polbooks and a planted 200-node
# network at 3 000 generations, and generated networks of 10^4 and 10^5
# edges at 100 generations. Population 50, method 1, standard output
# discarded. Each pair of runs goes in turn, A B A B, and the script prints
# a Markdown table of median wall times, the ratio one CPU over 8 (above 1:
# 8 CPUs are faster) and its range over the pairs.
#   bash scripts/busy-machine.sh ../shared/data [RUNS] [BUILD] > busy.md
# RUNS pairs a cell (default 5). BUILD is a build folder (default
# build/release), so that two builds can be measured in one session. Needs
# at least 8 CPUs, numbered 0 to 7; takes ten minutes or so.
set -euo pipefail
data=${1:?the folder with football.txt and polbooks.txt}
runs=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$(cd "${3:-$root/build/release}" && pwd)/varnok
work=$(mktemp -d)
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap 'stop_busy; rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(2026)
# A planted partition of 8 groups of 25 nodes.
n, size = 200, 25
edges = [(a, b) for a in range(n) for b in range(a + 1, n)
         if rng.random() < (0.50 if a // size == b // size else 0.01)]
open(f"{work}/planted.txt", "w").write("".join(f"{a}\t{b}\n" for a, b in edges))
# Sparse random networks with a ring through every node, so that ids run 0..N-1.
for edges_wanted in (10_000, 100_000):
    nodes = edges_wanted // 5
    pairs = {(v, (v + 1) % nodes) for v in range(nodes)}
    while len(pairs) < edges_wanted:
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b and (b, a) not in pairs:
            pairs.add((a, b))
    open(f"{work}/e{edges_wanted}.txt", "w").write("".join(f"{a}\t{b}\n" for a, b in sorted(pairs)))
PY
cp "$data/football.txt" "$data/polbooks.txt" "$work/"
printf '0\n3000\n0.8\n0.2\n50\n1\n' >"$work/small.par"
printf '0\n100\n0.8\n0.2\n50\n1\n' >"$work/large.par"

seconds() {  # CPUS NETWORK PARAMETERS: the wall time of one run
  local start end
  start=$(date +%s.%N)
  taskset -c "$1" "$varnok" -q --seed 7 "$work/$2" "$work/$3" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

echo "| network | CPUs 0-6 | 8 CPUs (s) | 1 CPU (s) | 1 CPU / 8 CPUs (range) |"
echo "|---|---|---|---|---|"
for load in idle "0-3 busy" "0-6 busy"; do
  stop_busy
  case $load in
    "0-3 busy") for cpu in 0 1 2 3; do taskset -c "$cpu" sh -c 'while :; do :; done' & busy+=($!); done ;;
    "0-6 busy") for cpu in 0 1 2 3 4 5 6; do taskset -c "$cpu" sh -c 'while :; do :; done' & busy+=($!); done ;;
  esac
  for case in football.txt:small.par polbooks.txt:small.par planted.txt:small.par e10000.txt:large.par \
    e100000.txt:large.par; do
    network=${case%%:*}
    parameters=${case##*:}
    eight=()
    one=()
    ratios=()
    for _ in $(seq "$runs"); do
      a=$(seconds 0-7 "$network" "$parameters")
      b=$(seconds 7 "$network" "$parameters")
      eight+=("$a")
      one+=("$b")
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')")
    done
    m8=$(printf '%s\n' "${eight[@]}" | median)
    m1=$(printf '%s\n' "${one[@]}" | median)
    mr=$(printf '%s\n' "${ratios[@]}" | median)
    lo=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
    hi=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
    printf '| %s | %s | %.2f | %.2f | %.2f (%.2f–%.2f) |\n' "${network%.txt}" "$load" "$m8" "$m1" "$mr" "$lo" "$hi"
  done
done
