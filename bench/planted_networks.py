"""Writes planted networks with known overlapping communities, for judging
the searches against label propagation and Infomap.

    python3 bench/planted_networks.py planted OUT NODES MEAN_DEGREE MIXING SEED
    python3 bench/planted_networks.py lfr OUT NODES MEAN_DEGREE MIXING SEED

`planted`: communities of about 55 nodes, 10 % of the nodes in two of them;
each node has MEAN_DEGREE edge ends, a share MIXING of them paired with
random nodes outside its communities and the rest with random members of
its communities (split evenly over the node's communities). `lfr`:
networkx's LFR benchmark (power-law degrees and community sizes, no
overlap). Both write OUT.txt (an edge per line, ids 0..N-1, no loops, no
repeated pairs) and OUT.truth (a community per line).
"""
import random
import sys


def planted(nodes, mean_degree, mixing, seed):
    rng = random.Random(seed)
    size = 55
    count = max(1, round(nodes * 1.1 / size))
    membership = [[v % count] for v in range(nodes)]
    rng.shuffle(membership)
    for v in rng.sample(range(nodes), nodes // 10):
        other = rng.randrange(count - 1) if count > 1 else 0
        if count > 1:
            membership[v].append(other if other < membership[v][0] else other + 1)
    members = [[] for _ in range(count)]
    for v, groups in enumerate(membership):
        for g in groups:
            members[g].append(v)
    pairs = set()

    def join(a, b):
        if a != b:
            pairs.add((min(a, b), max(a, b)))

    inside = (1 - mixing) * mean_degree / 2
    outside = mixing * mean_degree / 2
    for v in range(nodes):
        groups = membership[v]
        for _ in range(round(inside)):
            g = groups[rng.randrange(len(groups))]
            join(v, members[g][rng.randrange(len(members[g]))])
        # The fraction left over is a coin toss, so that the mean is right.
        if rng.random() < outside - int(outside):
            join(v, rng.randrange(nodes))
        for _ in range(int(outside)):
            join(v, rng.randrange(nodes))
    # Every node needs an edge for its id to be on a line.
    for v in range(nodes):
        g = membership[v][0]
        join(v, members[g][(members[g].index(v) + 1) % len(members[g])])
    return pairs, members


def lfr(nodes, mean_degree, mixing, seed):
    import networkx as nx
    graph = nx.LFR_benchmark_graph(nodes, 2.5, 1.5, mixing, average_degree=int(mean_degree), max_degree=int(5 * mean_degree),
                                   min_community=20, max_community=max(100, nodes // 50), seed=seed, max_iters=2000)
    pairs = {(min(a, b), max(a, b)) for a, b in graph.edges() if a != b}
    communities = {frozenset(graph.nodes[v]["community"]) for v in graph}
    return pairs, [sorted(c) for c in communities]


def main():
    kind, out, nodes, mean_degree, mixing, seed = sys.argv[1:7]
    make = planted if kind == "planted" else lfr
    pairs, communities = make(int(nodes), float(mean_degree), float(mixing), int(seed))
    with open(out + ".txt", "w") as f:
        f.writelines(f"{a}\t{b}\n" for a, b in sorted(pairs))
    with open(out + ".truth", "w") as f:
        for c in communities:
            if c:
                f.write("\t".join(map(str, sorted(c))) + "\n")


main()
