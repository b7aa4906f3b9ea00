"""Runs label propagation, Infomap and Leiden (python3-igraph) on a network
and writes each one's communities as a community file beside it, with its
wall time in seconds on standard output, one line each:

    /usr/bin/python3 bench/baselines.py NETWORK.txt [SEED]
        -> NETWORK.txt_labelprop.txt, ..._infomap.txt, ..._leiden.txt
           and lines "labelprop 0.031" ...

Leiden optimises modularity (resolution 1, until it stops changing). The
scores come from varnok-tools compare, as the searches' do.
"""
import random
import sys
import time

import igraph

path = sys.argv[1]
seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
random.seed(seed)
edges = [tuple(map(int, line.split()[:2])) for line in open(path) if line.strip()]
graph = igraph.Graph(n=max(max(e) for e in edges) + 1, edges=edges)
graph.simplify()
methods = {
    "labelprop": lambda: graph.community_label_propagation(),
    "infomap": lambda: graph.community_infomap(),
    "leiden": lambda: graph.community_leiden(objective_function="modularity", n_iterations=-1),
}
for name, method in methods.items():
    start = time.perf_counter()
    clusters = method()
    seconds = time.perf_counter() - start
    with open(f"{path}_{name}.txt", "w") as f:
        for members in clusters:
            if members:
                f.write("\t".join(map(str, members)) + "\n")
    print(f"{name} {seconds:.3f}", flush=True)
