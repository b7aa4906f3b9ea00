#!/usr/bin/env bash
# Hunts for MPI test failures that show only on a busy machine, as CI's two
# CPUs are: one busy loop per CPU of CPUS, and LOOPS copies of the test
# binary side by side (as ctest -j2 runs two tests at once), each repeating
# FILTER until SECONDS have passed. Every failing run's whole output is kept
# in OUT (a folder); the script prints the passes and failures of each loop.
#   bash scripts/mpi-under-load.sh [CPUS] [SECONDS] [FILTER] [LOOPS] [OUT]
# Defaults: CPUs 0,1; 1500 s; the golden whole runs with 3 ranks; 2 loops;
# OUT a new folder under /tmp. Needs the release build with -DVARNOK_MPI=ON
# (scripts/mpi.sh).
set -euo pipefail
cpus=${1:-0,1}
seconds=${2:-1500}
filter=${3:-Ranks/MpiGoldenRun.*3ranks}
loops=${4:-2}
out=${5:-$(mktemp -d /tmp/mpi-under-load.XXXXXX)}
root=$(cd "$(dirname "$0")/.." && pwd)
tests=$root/build/release/varnok_mpi_tests
mkdir -p "$out"
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT

IFS=, read -r -a cpu_list <<<"$cpus"
for cpu in "${cpu_list[@]}"; do
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  pids+=($!)
done

repeat() {  # LOOP: runs the filter until the time is up, one line per run
  local loop=$1 run=0 log
  local until=$((SECONDS + seconds))
  while ((SECONDS < until)); do
    run=$((run + 1))
    log=$out/loop$loop.run$run.log
    if taskset -c "$cpus" "$tests" --gtest_filter="$filter" >"$log" 2>&1; then
      rm -f "$log"
      echo pass >>"$out/loop$loop.results"
    else
      echo "fail $log" >>"$out/loop$loop.results"
    fi
  done
}
runners=()
for loop in $(seq "$loops"); do
  repeat "$loop" &
  runners+=($!)
done
for pid in "${runners[@]}"; do wait "$pid"; done

echo "| loop | passed | failed |"
echo "|---|---|---|"
for loop in $(seq "$loops"); do
  file=$out/loop$loop.results
  echo "| $loop | $(grep -c '^pass' "$file" || true) | $(grep -c '^fail' "$file" || true) |"
done
grep -h '^fail' "$out"/loop*.results || echo "no failures; logs would be in $out"
