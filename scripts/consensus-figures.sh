#!/usr/bin/env bash
# Measures what many runs cost: football (from the folder given), 10^3
# generations, population 50: one run on one CPU against --runs 8 on 1, 4, 8
# and all CPUs (taskset); the consensus step alone (varnok-tools consensus
# of 16 covers, reading included) at 10^4 and 10^6 nodes; and the peak
# memory of --runs 4 against one run at 10^6 edges (population 10, three
# generations). Prints Markdown. Needs a release build and an idle machine.
#   bash scripts/consensus-figures.sh ../shared/data
set -euo pipefail
data=${1:?the folder with football.txt}
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$root/build/release/varnok
tools=$root/build/release/varnok-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/football.txt" "$work/"
cpus=$(nproc)
seconds() {  # the wall time of a command, in seconds
  local start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  awk -v ns=$(( $(date +%s%N) - start )) 'BEGIN{printf "%.2f", ns / 1e9}'
}
printf '0\n1000\n0.8\n0.2\n50\n1\n' > "$work/run.par"
cd "$work"
echo "| football, 10³ generations | wall |"
echo "|---|---|"
echo "| one run, 1 CPU | $(seconds taskset -c 0 "$varnok" -q --seed 1 football.txt run.par) s |"
for set in 0 0-3 0-7 "0-$((cpus - 1))"; do
  echo "| --runs 8, CPUs $set | $(seconds taskset -c "$set" "$varnok" -q --runs 8 --seed 1 football.txt run.par) s |"
done

python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(2026)
# 16 covers of a planted partition into communities of 20, each with a tenth
# of the nodes moved to a random community, as runs that mostly agree.
for nodes in (10_000, 1_000_000):
    groups = nodes // 20
    for k in range(16):
        members = [[] for _ in range(groups)]
        for v in range(nodes):
            g = v // 20 if rng.random() > 0.1 else rng.randrange(groups)
            members[g].append(v)
        with open(f"{work}/cover{nodes}_{k}.txt", "w") as f:
            f.writelines("".join(f"{v}\t" for v in m) + "\n" for m in members if m)
PY
python3 "$root/scripts/sparse_networks.py" "$work" 2026 1000000
echo
echo "| consensus of 16 covers | wall |"
echo "|---|---|"
for nodes in 10000 1000000; do
  echo "| $nodes nodes | $(seconds "$tools" consensus cover${nodes}_*.txt -o cons.txt --table table.tsv) s |"
done

printf '0\n3\n0.8\n0.2\n10\n1\n' > small.par
peak() {  # the peak resident memory of a command, in MB
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.0f", $1 / 1024}'
}
echo
echo "| 10⁶ edges, population 10, 3 generations | peak memory | wall |"
echo "|---|---|---|"
echo "| one run | $(peak "$varnok" -q --seed 1 e1000000.txt small.par) MB | $(seconds "$varnok" -q --seed 1 e1000000.txt small.par) s |"
echo "| --runs 4 | $(peak "$varnok" -q --runs 4 --seed 1 e1000000.txt small.par) MB | $(seconds "$varnok" -q --runs 4 --seed 1 e1000000.txt small.par) s |"
