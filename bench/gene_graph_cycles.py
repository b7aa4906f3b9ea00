"""Draws first genomes the way the scaled search does (genes along similar
edges, mutual pairs broken) in Python, and counts the components of the gene
graph by the length of their cycle: where the fragments of a first genome
come from.

    python3 bench/gene_graph_cycles.py NETWORK.txt [SEED]
"""
import collections
import random
import sys

path = sys.argv[1]
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
edges = [tuple(map(int, line.split()[:2])) for line in open(path) if line.strip()]
nbr = collections.defaultdict(set)
inc = collections.defaultdict(list)
for e, (a, b) in enumerate(edges):
    nbr[a].add(b)
    nbr[b].add(a)
    inc[a].append(e)
    inc[b].append(e)


def jaccard(i, j):
    x, y = nbr[i] | {i}, nbr[j] | {j}
    return len(x & y) / len(x | y)


def neighbours(e):
    a, b = edges[e]
    out = []
    for k, far in ((a, b), (b, a)):
        for f in inc[k]:
            if f != e:
                c, d = edges[f]
                out.append((f, jaccard(far, d if c == k else c)))
    return out


table = [neighbours(e) for e in range(len(edges))]


def draw(e, avoid=None):
    cands = [(f, w) for f, w in table[e] if f != avoid] or table[e]
    return rng.choices([f for f, _ in cands], [w for _, w in cands])[0]


genes = [draw(e) if table[e] else e for e in range(len(edges))]
pairs = sum(1 for e, g in enumerate(genes) if g > e and genes[g] == e)
for e in range(len(edges)):
    g = genes[e]
    if g > e and genes[g] == e and len(table[e]) > 1:
        genes[e] = draw(e, avoid=g)


def cycles(genes):
    state = [0] * len(genes)  # 0 new, 1 on the walk, 2 done
    lengths = collections.Counter()
    for s in range(len(genes)):
        walk = []
        at = s
        while state[at] == 0:
            state[at] = 1
            walk.append(at)
            at = genes[at]
        if state[at] == 1:
            lengths[len(walk) - walk.index(at)] += 1
        for w in walk:
            state[w] = 2
    return lengths


lengths = cycles(genes)
print(f"{len(edges)} edges; mutual pairs drawn {pairs}; components after breaking them {sum(lengths.values())}")
print("cycle length: components", sorted(lengths.items())[:12], "longer:",
      sum(c for l, c in lengths.items() if l > 12))
