#!/usr/bin/env bash
# Measures the consensus rule's choices on networks with known communities:
# planted and LFR networks (scripts/consensus_networks.py) and football and
# polbooks (from the folder given). Each network's 32 runs are made once
# (varnok --runs 32 --seed 1, population 50, 1 000 generations, method 1);
# then only the consensus of the first K of them is made again for each
# choice, and scored by ONMI (max) against the known communities with
# varnok-tools compare. Prints Markdown: the consensus at K = 8, 16 and 32
# (with a second varnok-tools, say a build of an earlier commit, beside it),
# the choices at K = 16 and 32 (--jaccard, --min-share, a group started by
# the largest community left, split groups joined afterwards:
# scripts/consensus_rules.py), and the warnings the consensus gives.
# WORK keeps the runs between calls. About 40 minutes on 2 CPUs. The LFR
# networks depend on the version of networkx (the figures: 3.6.1).
#   bash scripts/consensus-rules.sh ../shared/data [WORK [OTHER_VARNOK_TOOLS]]
set -euo pipefail
data=${1:?the folder with football.txt, football.truth, polbooks.txt, polbooks.truth}
root=$(cd "$(dirname "$0")/.." && pwd)
varnok=$root/build/release/varnok
tools=$root/build/release/varnok-tools
work=${2:-$(mktemp -d)}
other=${3:-}
mkdir -p "$work"
python3 -c 'import networkx' 2>/dev/null || {
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-networkx
}
generated="planted-200-0.1 planted-1000-0.1 planted-5000-0.1 planted-1000-0.3 lfr-1000-0.1 lfr-1000-0.3 lfr-5000-0.1
  halves-1222-0.1"
networks="$generated football polbooks"
cd "$work"
for n in $generated; do [ -f "$n.truth" ] || python3 "$root/scripts/consensus_networks.py" . "$n"; done
cp -n "$data/football.txt" "$data/football.truth" "$data/polbooks.txt" "$data/polbooks.truth" . 2>/dev/null || true
printf '0\n1000\n0.8\n0.2\n50\n1\n' > run.par
for n in $networks; do
  [ -f "$n.txt_runs/seed-32/${n}.txt_community.txt" ] || "$varnok" -q --runs 32 --seed 1 "$n.txt" run.par 2>"$n.runs.err"
done

runs() { for s in $(seq 1 "$2"); do echo "$1.txt_runs/seed-$s/$1.txt_community.txt"; done; }
onmi() {  # the ONMI (max) of a cover against the network's truth, "-" for an empty one
  if [ -s "$1" ]; then
    "$tools" compare --json "$1" "$2.truth" | python3 -c 'import json, sys; print("%.3f" % json.load(sys.stdin)["onmi_max"])'
  else
    echo "-"
  fi
}
consensus() {  # NETWORK K TOOLS [OPTIONS...]: the ONMI of that consensus
  local n=$1 k=$2 with=$3
  shift 3
  "$with" consensus $(runs "$n" "$k") -o c.txt "$@" 2>/dev/null
  onmi c.txt "$n"
}
alternative() {  # NETWORK K START [--join]: the ONMI of scripts/consensus_rules.py's consensus
  local n=$1 k=$2
  shift 2
  python3 "$root/scripts/consensus_rules.py" "$1" 0.5 0.5 ${2:-} c.txt $(runs "$n" "$k")
  onmi c.txt "$n"
}

echo "| network | K | consensus ONMI | runs agree | nodes kept |$([ -n "$other" ] && echo ' other tools |')"
echo "|---|---|---|---|---|$([ -n "$other" ] && echo '---|')"
for n in $networks; do
  for k in 8 16 32; do
    agree=$("$tools" consensus $(runs "$n" "$k") -o c.txt --table t.tsv 2>&1 >/dev/null |
      sed -n 's/.*median ONMI of only \([0-9.]*\).*/\1/p')
    kept=$(python3 -c 'import sys
nodes = {v for path in sys.argv[2:] for line in open(path) for v in line.split()}
kept = {v for line in open(sys.argv[1]) for v in line.split()}
print("%.0f %%" % (100 * len(kept) / len(nodes)))' c.txt $(runs "$n" "$k"))
    row="| $n | $k | $(onmi c.txt "$n") | ${agree:-≥ 0.3} | $kept |"
    [ -n "$other" ] && row="$row $(consensus "$n" "$k" "$other") |"
    echo "$row"
  done
done

echo
echo "| network | K | rule (J 0.5, share 0.5) | J 0.3 | J 0.7 | share 0.25 | share 0.75 | start: largest | joined |"
echo "|---|---|---|---|---|---|---|---|---|"
for n in $networks; do
  for k in 16 32; do
    echo "| $n | $k | $(consensus "$n" "$k" "$tools") | $(consensus "$n" "$k" "$tools" --jaccard 0.3) |" \
      "$(consensus "$n" "$k" "$tools" --jaccard 0.7) | $(consensus "$n" "$k" "$tools" --min-share 0.25) |" \
      "$(consensus "$n" "$k" "$tools" --min-share 0.75) | $(alternative "$n" "$k" largest) |" \
      "$(alternative "$n" "$k" matches --join) |"
  done
done

echo
echo "Warnings of varnok-tools consensus on the 16 runs:"
for n in $networks; do
  "$tools" consensus $(runs "$n" 16) -o c.txt 2>&1 >/dev/null | sed "s/^/- $n: /"
done
