#!/usr/bin/env bash
# Fitness, communities and ONMI by generation, the classic search beside
# the scaled one: single runs of 100 to 3000 generations (population 50,
# crossover 0.8, mutation 0.2, method 1, seed 1, one thread each, as many
# at once as there are CPUs) on a network with known communities; prints a
# Markdown table. Needs a release build.
#   bash bench/by-generation.sh NETWORK.txt TRUTH [GENERATIONS...] > table.md
set -euo pipefail
network=$(realpath "${1:?a network file}")
truth=$(realpath "${2:?its known communities}")
shift 2
budgets=${*:-100 300 1000 3000}
root=$(cd "$(dirname "$0")/.." && pwd)
export varnok=$root/build/release/varnok tools=$root/build/release/varnok-tools network truth
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export work
one() {  # SEARCH GENERATIONS -> a table row
  local dir=$work/$1-$2
  mkdir -p "$dir"
  cp "$network" "$dir/net.txt"
  printf '0\n%d\n0.8\n0.2\n50\n1\n' "$2" > "$dir/run.par"
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "$varnok" -q --threads 1 --seed 1 --search "$1" net.txt run.par 2>/dev/null)
  end=$(date +%s%N)
  local fitness communities onmi
  fitness=$(sed -n 's/^ the evaluation value is *\([-0-9.]*\):$/\1/p' "$dir/net.txt_VARNOK_result.txt")
  communities=$(wc -l < "$dir/net.txt_community.txt")
  onmi=$("$tools" compare --json "$dir/net.txt_community.txt" "$truth" |
    python3 -c 'import json, sys; print("%.3f" % json.load(sys.stdin)["onmi_max"])')
  printf '| %s | %s | %s | %s | %s | %.1f s |\n' "$1" "$2" "$fitness" "$communities" "$onmi" \
    "$(awk -v ns=$((end - start)) 'BEGIN{print ns / 1e9}')"
}
export -f one
echo "| search | generations | best fitness | communities | ONMI (max) | wall, 1 CPU |"
echo "|---|---|---|---|---|---|"
for search in classic scaled; do
  for generations in $budgets; do echo "$search $generations"; done
done | xargs -P "$(nproc)" -n 2 bash -c 'one "$0" "$1"' | sort -t'|' -k2,2 -k3,3n
