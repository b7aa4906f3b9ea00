"""Writes sparse random networks for the measuring scripts: for each edge
count E, OUT/eE.txt with E edges on E/5 nodes (mean degree 10, random
endpoints) and a ring through every node, so that the ids run 0..N-1. One
random stream, seeded, serves the networks in the order given.

    python3 scripts/sparse_networks.py OUT SEED EDGES...
"""
import random
import sys

out, seed, sizes = sys.argv[1], int(sys.argv[2]), [int(e) for e in sys.argv[3:]]
rng = random.Random(seed)
for edges_wanted in sizes:
    nodes = edges_wanted // 5
    pairs = {(v, (v + 1) % nodes) for v in range(nodes)}
    while len(pairs) < edges_wanted:
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b and (b, a) not in pairs:
            pairs.add((a, b))
    with open(f"{out}/e{edges_wanted}.txt", "w") as f:
        f.writelines(f"{a}\t{b}\n" for a, b in sorted(pairs))
