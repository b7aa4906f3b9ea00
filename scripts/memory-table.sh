#!/usr/bin/env bash
# Peak resident memory of whole runs of the command on generated sparse
# networks (mean degree 10, random endpoints), population 50, method 1,
# standard output to the null device, as /usr/bin/time -v reports it.
#   bash scripts/memory-table.sh VARNOK CPUS EDGES:THREADS:GENERATIONS[:OPTIONS]...
# e.g. bash scripts/memory-table.sh build/release/varnok 10,11 1000000:8:3 1000000:8:3:--genes=16
# CPUS is a taskset list; THREADS may exceed it (peak memory does not
# depend on the CPUs). OPTIONS are more of the command's options, separated
# by commas. Prints a Markdown row per case.
set -euo pipefail
varnok=$(realpath "${1:?the varnok binary}")
cpus=${2:?a taskset CPU list}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| edges | threads | generations | options | peak RSS | wall |"
echo "|---|---|---|---|---|---|"
for case in "$@"; do
  IFS=: read -r edges threads generations options <<<"$case"
  IFS=, read -r -a extra <<<"${options:-}"
  [ -f "$work/e$edges.txt" ] || python3 "$root/scripts/sparse_networks.py" "$work" 2026 "$edges"
  printf '0\n%d\n0.8\n0.2\n50\n1\n' "$generations" > "$work/run.par"
  report=$( (cd "$work" && /usr/bin/time -v taskset -c "$cpus" "$varnok" -q --seed 1 --threads "$threads" "${extra[@]}" \
    "e$edges.txt" run.par) 2>&1 >/dev/null)
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$report")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' <<<"$report")
  echo "| $edges | $threads | $generations | ${options:-} | $(awk -v k="$kb" 'BEGIN{printf "%.2f GB", k / 1e6}') | $wall |"
done
