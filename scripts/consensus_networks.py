"""Writes the networks that the consensus rule is judged on, each with its
known communities (OUT/NAME.txt, an edge a line, and OUT/NAME.truth, a
community a line):
  planted-N-M  N nodes in groups of 25, a node's edges a share M outside its
               group (mean degree about 13), every tenth node also in a
               second group
  halves-N-M   two halves of N/2 nodes, a node's edges a share M across
               (mean degree 27, degrees spread as a power law): the shape of
               a network of political blogs, two large sides
  lfr-N-M      networkx's LFR benchmark: N nodes, mixing M, mean degree 10 (at most 50),
               communities of 20 to 100 nodes
Seeded, so the same call writes the same files.

    python3 scripts/consensus_networks.py OUT NAME...
"""
import random
import sys

import networkx


def planted(nodes, mixing, rng):
    size = 25
    groups = nodes // size
    member = [[v // size] for v in range(nodes)]
    for v in range(0, nodes, 10):
        member[v].append((v // size + 1 + rng.randrange(groups - 1)) % groups)
    inside = [[] for _ in range(groups)]
    for v in range(nodes):
        for g in member[v]:
            inside[g].append(v)
    edges = set()
    inner = 13.0 * (1 - mixing)  # a node's edges inside, on average
    for g, people in enumerate(inside):
        p = inner / (len(people) - 1)
        for i, a in enumerate(people):
            for b in people[i + 1:]:
                if rng.random() < p:
                    edges.add((min(a, b), max(a, b)))
    for _ in range(round(nodes * 13.0 * mixing / 2)):
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b and not set(member[a]) & set(member[b]):
            edges.add((min(a, b), max(a, b)))
    touched = {v for e in edges for v in e}  # no node left alone: ids run 0..N-1
    for v in range(nodes):
        if v not in touched:
            other = rng.choice([u for u in inside[member[v][0]] if u != v])
            edges.add((min(v, other), max(v, other)))
    return sorted(edges), [sorted(people) for people in inside]


def halves(nodes, mixing, rng):
    weight = [min(40.0, rng.paretovariate(1.5)) for _ in range(nodes)]  # how many edges a node draws
    side = [v % 2 for v in range(nodes)]
    by_side = [[v for v in range(nodes) if side[v] == s] for s in (0, 1)]
    # Each edge: a first end by weight, then its side or the other, then
    # the second end by weight there.
    wanted = nodes * 27 // 2
    firsts = rng.choices(range(nodes), weights=weight, k=2 * wanted)
    seconds = [iter(rng.choices(by_side[s], weights=[weight[v] for v in by_side[s]], k=2 * wanted)) for s in (0, 1)]
    edges = set()
    for a in firsts:
        if len(edges) >= wanted:
            break
        b = next(seconds[side[a] if rng.random() >= mixing else 1 - side[a]])
        if a != b:
            edges.add((min(a, b), max(a, b)))
    touched = {v for e in edges for v in e}  # no node left alone: ids run 0..N-1
    for v in range(nodes):
        if v not in touched:
            other = by_side[side[v]][0] if by_side[side[v]][0] != v else by_side[side[v]][1]
            edges.add((min(v, other), max(v, other)))
    return sorted(edges), by_side


def lfr(nodes, mixing, seed):
    graph = networkx.LFR_benchmark_graph(nodes, 2.5, 1.5, mixing, average_degree=10, max_degree=50,
                                         min_community=20,
                                         max_community=100, seed=seed, max_iters=1000)
    communities = {frozenset(graph.nodes[v]["community"]) for v in graph}
    edges = sorted({(min(a, b), max(a, b)) for a, b in graph.edges() if a != b})  # no loops
    return edges, sorted(sorted(c) for c in communities)


out = sys.argv[1]
for name in sys.argv[2:]:
    kind, nodes, mixing = name.split("-")
    nodes, mixing = int(nodes), float(mixing)
    if kind == "planted":
        edges, truth = planted(nodes, mixing, random.Random(f"{name}"))
    elif kind == "halves":
        edges, truth = halves(nodes, mixing, random.Random(f"{name}"))
    else:
        edges, truth = lfr(nodes, mixing, 2027)
    with open(f"{out}/{name}.txt", "w") as f:
        f.writelines(f"{a}\t{b}\n" for a, b in edges)
    with open(f"{out}/{name}.truth", "w") as f:
        f.writelines("".join(f"{v}\t" for v in c) + "\n" for c in truth)
