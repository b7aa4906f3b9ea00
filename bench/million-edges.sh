#!/usr/bin/env bash
# What a generation costs at 10^6 edges, the classic search beside the
# scaled one: a planted network of 166 667 nodes (mean degree 12,
# bench/planted_networks.py), population 50, method 1, 6 generations on all
# CPUs, standard output discarded; prints each search's time to the first
# boundary (the first population, and for scaled the similarity table), its
# mean milliseconds a generation after it (from --history) and its peak
# resident memory. Needs a release build.
#   bash bench/million-edges.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$root/build/release/varnok
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/planted_networks.py" planted "$work/net" 166667 12 0.1 1
echo "network: $(wc -l < "$work/net.txt") edges"
printf '0\n6\n0.8\n0.2\n50\n1\n' > "$work/run.par"
for search in classic scaled; do
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$varnok" -q --seed 1 --search "$search" --history "$work/$search.csv" \
    "$work/net.txt" "$work/run.par" 2>/dev/null
  wall=$(( ($(date +%s%N) - start) / 1000000 ))
  # Rows: generation, best, worst and median parent, evaluations, search ms, threads.
  python3 - "$work/$search.csv" "$search" "$wall" "$(cat "$work/rss")" <<'PY'
import csv, sys
rows = [r for r in csv.reader(open(sys.argv[1])) if r and r[0].isdigit()]
ms = [int(r[5]) for r in rows]
per = (ms[-1] - ms[1]) / (len(ms) - 2)
print(f"{sys.argv[2]}: {len(rows) - 1} generations, {per:.0f} ms a generation after the first, "
      f"wall {int(sys.argv[3]) / 1000:.1f} s, peak memory {int(sys.argv[4]) / 1024:.0f} MB")
PY
done
