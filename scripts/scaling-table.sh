#!/usr/bin/env bash
# Measures how whole runs of the command scale with the CPUs: football
# (2 000 generations) and generated sparse networks of 10^4 (100
# generations), 10^5 (20) and 10^6 edges (3), population 50, standard
# output to the null device, loading included, on 1, 2, 4, 8 and all CPUs
# (taskset); prints a Markdown table of the median wall time of three runs
# (one at 10^6 edges) and the speed-up over one CPU. Needs a release build;
# takes about ten minutes on 15 CPUs, and wants the machine otherwise idle.
#   bash scripts/scaling-table.sh ../shared/data > scaling.md
set -euo pipefail
data=${1:?the folder with football.txt}
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$root/build/release/varnok
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/sparse_networks.py" "$work" 2026 10000 100000 1000000
cp "$data/football.txt" "$work/"
cpus=$(nproc)
sets=(1 2 4 8 "$cpus")
header="| network, method |"
for n in "${sets[@]}"; do header+=" $n CPU$([ "$n" = 1 ] || echo s) |"; done
echo "$header"
echo "|---$(printf '|---%.0s' "${sets[@]}")|"
row() {  # network generations method repeats
  local network=$1 generations=$2 method=$3 repeats=$4 line one=""
  printf '0\n%d\n0.8\n0.2\n50\n%d\n' "$generations" "$method" > "$work/run.par"
  line="| $network, $generations generations, method $method |"
  for n in "${sets[@]}"; do
    times=()
    for _ in $(seq "$repeats"); do
      start=$(date +%s%N)
      (cd "$work" && taskset -c "0-$((n - 1))" "$varnok" -q --seed 1 "$network.txt" run.par >/dev/null 2>&1)
      times+=($(( ($(date +%s%N) - start) / 1000000 )))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
    [ -z "$one" ] && one=$median
    line+=" $(awk -v t="$median" -v o="$one" 'BEGIN{printf "%.2f s (×%.1f)", t / 1000, o / t}') |"
  done
  echo "$line"
}
row football 2000 1 3
for method in 1 2 3; do row e10000 100 "$method" 3; done
for method in 1 2 3; do row e100000 20 "$method" 3; done
row e1000000 3 1 1
