#!/usr/bin/env bash
# Measures what a generation budget buys: for the football and polbooks
# networks (with their known communities, from the folder given) and a
# generated planted network, runs the search for 10^2 to 10^5 generations
# (population 50, partition density, seeds 1 to 3; one seed at 10^5) on
# one CPU and on all, and prints a Markdown table: best fitness, listed
# communities, ONMI (max) and Omega against the known communities, wall
# time; then the same networks with --runs 4, 8 and 16 (their consensus).
# Then every size: planted networks of 10^3, 10^4 and 10^5 nodes
# (bench/planted_networks.py: communities of about 55 nodes, 10 % of the
# nodes in two, mean degree 12, 10 % of the edge ends leaving), the classic
# and the scaled search, one run and --runs 8, beside label propagation,
# Infomap and Leiden from python3-igraph (installed when missing).
# Needs a release build (scripts/test.sh makes one). The first two tables
# take about ten minutes on 15 CPUs, most of it the one-CPU runs at 10^5
# generations; the sizes table about 20 minutes on 6 CPUs, most of it the
# runs at 10^5 nodes (kept to 300 generations). PART picks the tables:
# all (the default), small (the first two) or sizes.
#   bash scripts/budget-table.sh ../shared/data [PART] > budget.md
set -euo pipefail
data=${1:?the folder with football.txt, football.truth, polbooks.txt, polbooks.truth}
part=${2:-all}
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$root/build/release/varnok
tools=$root/build/release/varnok-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A planted partition: 8 groups of 25 nodes, half the pairs inside a group
# joined and 1 % of the others; about 1 400 edges.
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(2026)
groups, size = 8, 25
n = groups * size
edges = [(a, b) for a in range(n) for b in range(a + 1, n)
         if rng.random() < (0.50 if a // size == b // size else 0.01)]
seen = {v for e in edges for v in e}
assert seen == set(range(n)), "every node needs an edge"
with open(f"{work}/planted.txt", "w") as f:
    f.writelines(f"{a}\t{b}\n" for a, b in edges)
with open(f"{work}/planted.truth", "w") as f:
    for g in range(groups):
        f.write("\t".join(str(v) for v in range(g * size, (g + 1) * size)) + "\n")
PY
cp "$data/football.txt" "$data/football.truth" "$data/polbooks.txt" "$data/polbooks.truth" "$work/"

cpus=$(nproc)
onmi_of() {  # FOUND TRUTH -> "ONMI Omega"
  "$tools" compare --json "$1" "$2" |
    python3 -c 'import json, sys; d = json.load(sys.stdin); print("%.3f %.3f" % (d["onmi_max"], d["omega"]))'
}
if [ "$part" != sizes ]; then
echo "| network | generations | best fitness | communities | ONMI (max) | Omega | wall, 1 CPU | wall, $cpus CPUs |"
echo "|---|---|---|---|---|---|---|---|"
for network in football polbooks planted; do
  edges=$(wc -l < "$work/$network.txt")
  for generations in 100 1000 10000 100000; do
    printf '0\n%d\n0.8\n0.2\n50\n1\n' "$generations" > "$work/run.par"
    seeds="1 2 3"
    [ "$generations" -eq 100000 ] && seeds=1
    fitness=() communities=() onmi=() omega=() one=() all=()
    for seed in $seeds; do
      for cpuset in one all; do
        start=$(date +%s%N)
        if [ $cpuset = one ]; then
          (cd "$work" && taskset -c 0 "$varnok" -q --seed "$seed" "$network.txt" run.par 2>/dev/null)
        else
          (cd "$work" && "$varnok" -q --seed "$seed" "$network.txt" run.par 2>/dev/null)
        fi
        seconds=$(( ($(date +%s%N) - start) / 1000000 ))  # milliseconds
        if [ $cpuset = one ]; then one+=("$seconds"); else all+=("$seconds"); fi
      done
      fitness+=("$(sed -n 's/^ the evaluation value is *\([-0-9.]*\):$/\1/p' "$work/$network.txt_VARNOK_result.txt")")
      communities+=("$(wc -l < "$work/$network.txt_community.txt")")
      read -r one_onmi one_omega < <(onmi_of "$work/$network.txt_community.txt" "$work/$network.truth")
      onmi+=("$one_onmi")
      omega+=("$one_omega")
    done
    range() { printf '%s\n' "$@" | sort -g | awk 'NR==1{lo=$1} {hi=$1} END{if (lo==hi) print lo; else print lo "–" hi}'; }
    seconds() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{printf "%.2f s", v[int((NR+1)/2)] / 1000}'; }
    echo "| $network ($edges edges) | $generations | $(range "${fitness[@]}") | $(range "${communities[@]}") | $(range "${onmi[@]}") | $(range "${omega[@]}") | $(seconds "${one[@]}") | $(seconds "${all[@]}") |"
  done
done

# The same budgets spent on many seeds: varnok --runs K on all CPUs (seeds 1
# to K), scored by its consensus against the known communities, beside the
# median agreement between its runs.
echo
echo "| network | generations | runs | consensus communities | ONMI (max) | Omega | runs agree (median ONMI) | wall, $cpus CPUs |"
echo "|---|---|---|---|---|---|---|---|"
for network in football polbooks planted; do
  edges=$(wc -l < "$work/$network.txt")
  for generations in 1000 10000; do
    printf '0\n%d\n0.8\n0.2\n50\n1\n' "$generations" > "$work/run.par"
    for runs in 4 8 16; do
      start=$(date +%s%N)
      summary=$(cd "$work" && "$varnok" -q --runs "$runs" --seed 1 "$network.txt" run.par 2>&1 | tail -n 1)
      seconds=$(( ($(date +%s%N) - start) / 1000000 ))
      agree=$(sed -n 's/.*median ONMI of \([-0-9.]*\),.*/\1/p' <<< "$summary")
      read -r cons_onmi cons_omega < <(onmi_of "$work/$network.txt_consensus.txt" "$work/$network.truth")
      printf '| %s (%s edges) | %s | %s | %s | %s | %s | %s | %.2f s |\n' "$network" "$edges" "$generations" "$runs" \
        "$(wc -l < "$work/$network.txt_consensus.txt")" "$cons_onmi" "$cons_omega" "$agree" \
        "$(awk -v ms="$seconds" 'BEGIN{print ms / 1000}')"
      rm -rf "$work/$network.txt_runs"
    done
  done
done
fi
[ "$part" = small ] && exit 0

# Every size. The baselines run on Debian's Python, whose packages hold igraph.
python=/usr/bin/python3
if ! "$python" -c 'import igraph' 2>/dev/null; then
  apt-get update >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-igraph >&2
fi
echo
echo "| network | method | runs | generations | communities | ONMI (max) | Omega | wall, $cpus CPUs |"
echo "|---|---|---|---|---|---|---|---|"
for nodes in 1000 10000 100000; do
  net=planted-$nodes
  "$python" "$root/bench/planted_networks.py" planted "$work/$net" "$nodes" 12 0.1 1
  edges=$(wc -l < "$work/$net.txt")
  generations=1000
  [ "$nodes" -ge 100000 ] && generations=300
  printf '0\n%d\n0.8\n0.2\n50\n1\n' "$generations" > "$work/run.par"
  while read -r method seconds; do
    found=$work/$net.txt_$method.txt
    read -r m_onmi m_omega < <(onmi_of "$found" "$work/$net.truth")
    echo "| planted $nodes nodes ($edges edges) | $method | – | – | $(wc -l < "$found") | $m_onmi | $m_omega | $seconds s |"
  done < <("$python" "$root/bench/baselines.py" "$work/$net.txt")
  for search in classic scaled; do
    for runs in 1 8; do
      start=$(date +%s%N)
      if [ "$runs" -eq 1 ]; then
        (cd "$work" && "$varnok" -q --seed 1 --search "$search" "$net.txt" run.par 2>/dev/null)
        found=$work/$net.txt_community.txt
      else
        (cd "$work" && "$varnok" -q --seed 1 --runs "$runs" --search "$search" "$net.txt" run.par 2>/dev/null)
        found=$work/$net.txt_consensus.txt
      fi
      seconds=$(( ($(date +%s%N) - start) / 1000000 ))
      read -r s_onmi s_omega < <(onmi_of "$found" "$work/$net.truth")
      printf '| planted %s nodes (%s edges) | %s | %s | %s | %s | %s | %s | %.1f s |\n' "$nodes" "$edges" "$search" \
        "$runs" "$generations" "$(wc -l < "$found")" "$s_onmi" "$s_omega" "$(awk -v ms="$seconds" 'BEGIN{print ms / 1000}')"
      rm -rf "$work/$net.txt_runs"
    done
  done
done
