"""Finds communities in networkx's karate club and prints them by name.

Run with the module installed (see README), or from a build:
    PYTHONPATH=build/python/python python3 examples/karate_python.py
"""

import networkx as nx

import varnok

club = nx.karate_club_graph()
# Give each member a name that says which club they joined after the split.
names = {v: f"{v} ({club.nodes[v]['club']})" for v in club}
# The search reads no weights: hand it the friendships alone.
graph = nx.relabel_nodes(nx.Graph(club.edges()), names)

result = varnok.find_communities(graph, generations=100, population=50, method=1, seed=2026)
print(f"{len(result.communities)} communities listed ({result.community_count} found), "
      f"fitness {result.fitness:.6f}, q {result.q:.6f}, {result.generations} generations")
for number, members in enumerate(result.communities, start=1):
    print(f"community {number}: " + ", ".join(sorted(members, key=lambda name: int(name.split()[0]))))
