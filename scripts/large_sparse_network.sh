#!/usr/bin/env bash
# A sparse random network too large for sparse_networks.py's in-memory set:
# a ring through N nodes plus about E - N random pairs, deduplicated by an
# external sort (so memory stays small), mean degree about 2E/N. The edge
# count comes out a little above or below E; the ids run 0..N-1.
#   bash scripts/large_sparse_network.sh OUT NODES EDGES [SEED]
# e.g. bash scripts/large_sparse_network.sh /work/big/e30M.txt 6000000 30000000
set -euo pipefail
out=${1:?output file}
nodes=${2:?node count}
edges=${3:?edge count}
seed=${4:-2027}
work=$(mktemp -d "$(dirname "$out")/sort.XXXXXX")
trap 'rm -rf "$work"' EXIT
awk -v n="$nodes" -v e="$edges" -v seed="$seed" 'BEGIN {
  srand(seed)
  for (v = 0; v < n; v++) { a = v; b = (v + 1) % n; if (a > b) { t = a; a = b; b = t }; print a "\t" b }
  for (i = 0; i < e - n + e / 1000; i++) {
    a = int(rand() * n); b = int(rand() * n)
    if (a != b) { if (a > b) { t = a; a = b; b = t }; print a "\t" b }
  }
}' | sort -u -S 1G -T "$work" -k1,1n -k2,2n >"$out"
wc -l <"$out"
