"""Overlapping communities by a genetic search over link communities.

The same search as the ``varnok`` command-line tool, on a graph held in
Python: ``find_communities(graph)`` returns the communities in the graph's
own node names. See ``help(varnok.find_communities)``.
"""

from dataclasses import dataclass, field
import numbers
import os
import time
from typing import Any, Callable, Dict, Hashable, Iterable, List, Optional, Sequence, Set, Tuple, Union
import warnings

from . import _varnok

__all__ = ["find_communities", "Result", "number_nodes", "consensus", "Consensus"]
__version__ = _varnok.__version__


@dataclass(frozen=True, eq=True)
class Result:
    """The best individual the search found.

    communities: the listed communities as sets of node names, in the order
        of the tool's community file, as networkx's community functions give
        them (two-node communities whose nodes both lie in a community of
        another size are counted but not listed, as in that file).
    link_communities: the same communities as the edges that make them (the
        search groups edges): for each, its edges as (u, v) pairs of node
        names, in the order they joined it.
    fitness: the best individual's score under the chosen method.
    q: its q value, as the tool's report gives it.
    generations: how many generations ran.
    genome: its genes, one per edge (in the edge order of the graph).
    elapsed_ms: the time of the generation loop, in milliseconds (left out
        when results are compared: equal results found the same).
    community_count: all communities of the best individual, listed or not.
    seed: the seed the search started from (the clock's reading when none
        was given): seed=result.seed repeats the search.
    stopped: True when the search ended early (time_limit, or progress
        returning False) rather than by its own rule.
    history: a row per generation (the first for the initial population),
        as the command's --history writes them: (generation, best fitness,
        worst parent's fitness, median parent fitness, evaluations so far,
        milliseconds of the search); a resumed search's rows start after the
        generation it resumed from.

    Results compare with ==; they are not hashable (they hold lists and
    sets), so hash(result) raises TypeError. result.write(prefix) writes the
    files that varnok-tools takes (the network in ids, its labels, the
    community file in ids and in names, the history), so that ids made here
    never need to meet the ids of a file of one's own.
    """

    communities: List[Set[Hashable]]
    fitness: float
    q: float
    generations: int
    genome: List[int]
    elapsed_ms: int = field(compare=False)
    community_count: int = 0
    seed: Optional[int] = field(default=None, compare=False)
    stopped: bool = field(default=False, compare=False)
    history: List[Tuple[int, float, float, float, int, int]] = field(default_factory=list, compare=False)
    link_communities: List[List[Tuple[Hashable, Hashable]]] = field(default_factory=list)
    # The network as the search numbered it, the listed communities in those
    # ids and the six parameters: what write() needs.
    _names: List[Hashable] = field(default_factory=list, compare=False, repr=False)
    _edges: List[Tuple[int, int]] = field(default_factory=list, compare=False, repr=False)
    _community_ids: List[List[int]] = field(default_factory=list, compare=False, repr=False)
    _parameters: Tuple[int, int, float, float, int, int] = field(default=(0, 0, 0.0, 0.0, 0, 0), compare=False,
                                                                repr=False)

    __hash__ = None  # type: ignore[assignment]  # mutable fields: not hashable, and saying so

    def to_node_membership(self) -> Dict[Hashable, Set[int]]:
        """Each node of a listed community, with the indexes (into
        communities) of the communities it belongs to."""
        membership: Dict[Hashable, Set[int]] = {}
        for index, community in enumerate(self.communities):
            for node in community:
                membership.setdefault(node, set()).add(index)
        return membership

    def write(self, prefix: Any) -> Dict[str, str]:
        """Writes what varnok-tools report and compare take, each file named
        by `prefix` and a suffix:

        PREFIX.txt               the network as varnok reads it (node ids)
        PREFIX.txt.labels        each id with its node name, as prepare writes it
        PREFIX.txt_community.txt the communities in ids, as varnok writes them
        PREFIX.communities.txt   the same in node names, as label writes them
        PREFIX.history.csv       the history, as varnok --history writes it

        Returns {"network", "labels", "communities", "named_communities",
        "history"}: the paths written. A name holding a TAB or a line end
        cannot stand in these files and raises ValueError.
        """
        prefix = os.fspath(prefix)
        texts = _network_texts(self)
        paths = {
            "network": prefix + ".txt",
            "labels": prefix + ".txt.labels",
            "communities": prefix + ".txt_community.txt",
            "named_communities": prefix + ".communities.txt",
            "history": prefix + ".history.csv",
        }
        mode, generations, crossover, mutation, population, method = self._parameters
        history = [f"# varnok {__version__} seed {self.seed if self.seed is not None else 0} parameters "
                   f"{mode} {generations} {crossover:.15g} {mutation:.15g} {population} {method}\n",
                   "generation,best_fitness,worst_parent_fitness,median_parent_fitness,evaluations,search_ms\n"]
        history += ["%d,%.17g,%.17g,%.17g,%d,%d\n" % row for row in self.history]
        contents = dict(texts, history="".join(history))
        for key, text in contents.items():
            with open(paths[key], "w", encoding="utf-8", newline="\n") as out:
                out.write(text)
        return paths

    def to_igraph_cover(self, graph: Any) -> Any:
        """The communities as an igraph VertexCover of `graph`, the igraph
        graph they were found in: nodes are matched by the "name" attribute
        when the graph has one (or "_nx_name", where
        igraph.Graph.from_networkx keeps the networkx names), else by vertex
        index."""
        import igraph  # only needed here

        names = _igraph_names(graph)
        if names is not None:
            index = {name: vertex for vertex, name in enumerate(names)}
        else:
            index = {vertex: vertex for vertex in range(graph.vcount())}
        try:
            clusters = [sorted(index[node] for node in community) for community in self.communities]
        except KeyError as missing:
            raise ValueError(f"graph: node {missing.args[0]!r} of the result is not a vertex of this graph") from None
        return igraph.VertexCover(graph, clusters)


@dataclass(frozen=True)
class Consensus:
    """The communities that recur across several covers of one network.

    communities: the kept communities as sets of node names, by share, then
        size, then smallest member (ints by value, other names by text).
    share: for each, the share of the covers it was found in.
    node_share: {node: {community index: share}}, a node's share being the
        share of the covers that put it in that community.
    left_out: the nodes of the covers in no kept community.
    agreement: how much the covers agree with each other, the median over
        their pairs of the ONMI (McDaid's max normalisation) over the nodes
        of the covers, as varnok --runs reports it.
    runs: the Results the covers came from, when results were given.
    warnings: why it is not to be trusted, if it is not, a line each
        starting "warning:" as varnok --runs says them (the covers agree
        at a median ONMI below 0.3, or the consensus leaves more than half
        of the nodes out); each is also given to warnings.warn.
    Each row of table() is a dict as varnok-tools consensus --table writes it.
    """

    communities: List[Set[Hashable]]
    share: List[float]
    node_share: Dict[Hashable, Dict[int, float]]
    left_out: Set[Hashable]
    agreement: Optional[float] = None
    runs: List["Result"] = field(default_factory=list)
    warnings: List[str] = field(default_factory=list)
    _rows: List[Dict[str, Any]] = field(default_factory=list, repr=False)
    # What the library made it of, for write(): the covers by node number,
    # the node of each number, and (jaccard, min_share).
    _numbered: List[List[List[int]]] = field(default_factory=list, repr=False, compare=False)
    _nodes: List[Hashable] = field(default_factory=list, repr=False, compare=False)
    _options: Tuple[float, float] = field(default=(0.5, 0.5), repr=False, compare=False)

    def table(self) -> List[Dict[str, Any]]:
        return [dict(row) for row in self._rows]

    def write(self, prefix: Any) -> Dict[str, str]:
        """Writes what varnok-tools report takes for a page of the consensus,
        named as varnok --runs names its files after the network PREFIX.txt:

        PREFIX.txt                        the network in node ids, as Result.write writes it
        PREFIX.txt.labels                 each id with its node name
        PREFIX.txt_consensus.txt          the kept communities in ids
        PREFIX.txt_consensus_table.tsv    their table, as varnok --runs writes it
        PREFIX.txt_consensus_nodes.tsv    each node's share in each of its communities
        PREFIX.txt_runs/seed-S/...        each run's community file, and the
                                          folder's run list runs.txt

        Returns {"network", "labels", "consensus", "table", "nodes",
        "runs_folder"}: the paths written. Then

            varnok-tools report PREFIX.txt PREFIX.txt_consensus.txt --labels PREFIX.txt.labels \
                --consensus PREFIX.txt_consensus_table.tsv --node-shares PREFIX.txt_consensus_nodes.tsv \
                --runs-folder PREFIX.txt_runs -o page.html

        makes the page. The ids are those of the runs' network, so a
        consensus of covers alone (no Results) cannot be written: ValueError.
        """
        if not self.runs:
            raise ValueError("write: the consensus needs the Results of its runs (their network names the ids)")
        first = self.runs[0]
        if any(run._names != first._names for run in self.runs):
            raise ValueError("write: the runs were searched on different networks")
        base = os.fspath(prefix) + ".txt"
        paths = {"network": base, "labels": base + ".labels", "consensus": base + "_consensus.txt",
                 "table": base + "_consensus_table.tsv", "nodes": base + "_consensus_nodes.tsv",
                 "runs_folder": base + "_runs"}
        texts = _network_texts(first)
        texts = {"network": texts["network"], "labels": texts["labels"]}
        # The library writes the files, numbering the nodes as the consensus
        # was made and naming each by its id.
        id_of = {name: v for v, name in enumerate(first._names)}
        cover, table, nodes = _varnok.consensus_files(self._numbered, [str(id_of[node]) for node in self._nodes],
                                                      *self._options)
        texts.update(consensus=cover, table=table, nodes=nodes)
        for key, text in texts.items():
            with open(paths[key], "w", encoding="utf-8", newline="\n") as out:
                out.write(text)
        # Each run's community file in a folder of its seed, as varnok --runs
        # lays them out, and the list of those runs, so that folders an
        # earlier, larger write left are not counted.
        folder = paths["runs_folder"]
        os.makedirs(folder, exist_ok=True)
        name = os.path.basename(base) + "_community.txt"
        for run in self.runs:
            run_folder = os.path.join(folder, f"seed-{run.seed}")
            os.makedirs(run_folder, exist_ok=True)
            with open(os.path.join(run_folder, name), "w", encoding="utf-8", newline="\n") as out:
                out.write(_network_texts(run)["communities"])
        seeds = [run.seed for run in self.runs]
        if seeds == list(range(seeds[0], seeds[0] + len(seeds))):
            with open(os.path.join(folder, "runs.txt"), "w", encoding="utf-8", newline="\n") as out:
                out.write("# varnok runs: the runs of this folder, a folder seed-SEED each\n"
                          f"runs {len(seeds)} seed {seeds[0]}\n")
        return paths


def _network_texts(result: Result) -> Dict[str, str]:
    """The network, its labels and the communities (in ids and in names) of
    a result, as the files that Result.write writes hold them."""
    for name in result._names:
        text = str(name)
        if any(c in text for c in "\t\n\r"):
            raise ValueError(f"write: the node name {text!r} holds a TAB or a line end")
    return {
        "network": "".join(f"{a}\t{b}\n" for a, b in result._edges),
        "labels": "".join(f"{v}\t{name}\n" for v, name in enumerate(result._names)),
        "communities": "".join("".join(f"{v}\t" for v in ids) + "\n" for ids in result._community_ids),
        "named_communities": "".join("".join(f"{result._names[v]}\t" for v in ids) + "\n"
                                     for ids in result._community_ids),
    }


def _canonical_key(name: Hashable) -> Tuple[int, Any]:
    if _is_integer_name(name) and name >= 0:
        return (0, name)
    return (1, str(name))


def consensus(results_or_covers: Sequence[Any], *, jaccard: float = 0.5, min_share: float = 0.5) -> Consensus:
    """The communities that recur across covers, exactly as ``varnok-tools
    consensus`` finds them: alike communities (Jaccard similarity at least
    `jaccard`) are grouped, one community of a cover a group; the groups
    found in at least `min_share` of the covers are kept, with the nodes in
    at least half of a group's communities. Give Results (of runs with other
    seeds) or covers as lists of node sets; at least two. The same covers in
    any order give the same consensus."""
    if len(results_or_covers) < 2:
        raise ValueError("consensus: two covers or more are needed")
    return _consensus(results_or_covers, jaccard, min_share)


def _consensus(results_or_covers: Sequence[Any], jaccard: float, min_share: float) -> Consensus:
    """consensus() of one cover or more: find_communities(runs=K) gives
    the consensus of the runs that ran, one at least, as varnok --runs does."""
    covers = [list(item.communities) if isinstance(item, Result) else [set(c) for c in item]
              for item in results_or_covers]
    for value, name in ((jaccard, "jaccard"), (min_share, "min_share")):
        if not 0.0 < float(value) <= 1.0:
            raise ValueError(f"consensus: {name} takes a number above 0 and at most 1, not {value!r}")
    nodes = sorted({node for cover in covers for community in cover for node in community}, key=_canonical_key)
    rank = {node: r for r, node in enumerate(nodes)}
    numbered = [[sorted(rank[node] for node in community) for community in cover] for cover in covers]
    groups = _varnok.consensus(numbered, len(nodes), float(jaccard), float(min_share))
    runs = len(covers)
    communities, shares, rows = [], [], []
    node_share: Dict[Hashable, Dict[int, float]] = {}
    # The stability table's figures are the library's, as varnok --runs writes them.
    for index, (members, counts, found_in, kept, share, smallest, median, size_share, large) in enumerate(groups):
        rows.append({"community": index, "nodes": len(members), "runs": found_in, "share": share,
                     "min_member_share": smallest, "median_member_share": median,
                     "size_share": size_share, "large": large,
                     "kept": kept, "members": [nodes[m] for m in members]})
        if not kept:
            continue
        communities.append({nodes[m] for m in members})
        shares.append(share)
        for m, count in zip(members, counts):
            node_share.setdefault(nodes[m], {})[index] = count / runs
    left_out = set(nodes) - set(node_share)
    used = [item for item in results_or_covers if isinstance(item, Result)]
    agreement = _varnok.agreement(numbered, len(nodes))
    distrust = ["warning: " + line for line in _varnok.distrust(agreement, len(node_share), len(nodes))]
    for line in distrust:
        # Told at the caller of consensus() or find_communities(), which call this.
        warnings.warn(f"consensus: {line}", UserWarning, stacklevel=3)
    return Consensus(communities=communities, share=shares, node_share=node_share, left_out=left_out,
                     agreement=agreement, runs=used if len(used) == len(covers) else [], warnings=distrust,
                     _rows=rows, _numbered=numbered, _nodes=nodes, _options=(float(jaccard), float(min_share)))


def _igraph_names(graph: Any) -> Optional[List[Hashable]]:
    """An igraph graph's node names: its "name" attribute, or "_nx_name"
    for a graph made by igraph.Graph.from_networkx; None without either."""
    for attribute in ("name", "_nx_name"):
        if attribute in graph.vs.attributes():
            return graph.vs[attribute]
    return None


def _is_integer_name(name: Any) -> bool:
    return isinstance(name, numbers.Integral) and not isinstance(name, bool)


def _gene_width(genes: Any) -> str:
    """genes= as the module takes it: the ints 16 and 32 as their digits; the
    module refuses anything but "auto", "16" and "32"."""
    if _is_integer_name(genes):
        return str(int(genes))
    return genes if isinstance(genes, str) else repr(genes)


def _warn(what: str) -> None:
    warnings.warn(f"graph: {what}", UserWarning, stacklevel=3)


def _edge_pairs(graph: Any) -> Iterable[Tuple[Hashable, Hashable]]:
    """The graph's edges as (u, v) pairs of node names, in iteration order,
    with a warning for what the search leaves aside (weights, directions,
    parallel edges)."""
    if hasattr(graph, "get_edgelist") and hasattr(graph, "vs"):  # igraph
        if graph.is_directed():
            _warn("the graph is directed; the search reads it as undirected")
        if "weight" in graph.es.attributes():
            _warn("the edges' weights are not used")
        if graph.has_multiple():
            _warn("parallel edges are merged into one, as varnok-tools prepare merges them")
        names = _igraph_names(graph)
        if names is None:
            names = range(graph.vcount())
        return [(names[a], names[b]) for a, b in graph.get_edgelist()]
    if hasattr(graph, "edges") and hasattr(graph, "nodes") and callable(graph.edges):  # networkx
        if getattr(graph, "is_directed", lambda: False)():
            _warn("the graph is directed; the search reads it as undirected")
        if getattr(graph, "is_multigraph", lambda: False)():
            _warn("parallel edges are merged into one, as varnok-tools prepare merges them")
        if any("weight" in data for _, _, data in graph.edges(data=True)):
            _warn("the edges' weights are not used")
        return graph.edges()
    return graph


def number_nodes(edges: Iterable[Tuple[Hashable, Hashable]]) -> Tuple[List[Hashable], List[int], List[int]]:
    """Numbers the nodes of an edge list as ``varnok-tools prepare`` does.

    Returns (names, sources, targets): names[i] is the node of id i, and the
    edges, as id pairs, are those of the input in order, without self-loops,
    each pair of nodes once (repeats in either direction merge into the
    first). When every name is an int, ids follow ascending numeric order;
    otherwise the order in which names first appear. Nodes left without an
    edge are dropped, since every id must belong to an edge.
    """
    index = {}
    order: List[Hashable] = []
    raw: List[Tuple[int, int]] = []
    for position, pair in enumerate(edges):
        try:
            u, v = pair
        except (TypeError, ValueError):
            raise ValueError(f"graph: edge {position} is not a pair of node names: {pair!r}") from None
        a = index.get(u)
        if a is None:
            a = index[u] = len(order)
            order.append(u)
        b = index.get(v)
        if b is None:
            b = index[v] = len(order)
            order.append(v)
        raw.append((a, b))
    if order and all(_is_integer_name(name) for name in order):
        ranked = sorted(range(len(order)), key=lambda k: order[k])
        new_id = [0] * len(order)
        for rank, k in enumerate(ranked):
            new_id[k] = rank
        names = [order[k] for k in ranked]
        raw = [(new_id[a], new_id[b]) for a, b in raw]
    else:
        names = order
    seen = set()
    kept: List[Tuple[int, int]] = []
    for a, b in raw:
        if a == b:
            continue
        key = (a, b) if a < b else (b, a)
        if key in seen:
            continue
        seen.add(key)
        kept.append((a, b))
    used = [False] * len(names)
    for a, b in kept:
        used[a] = used[b] = True
    if not all(used):
        compact = [0] * len(names)
        kept_names = []
        for i, in_use in enumerate(used):
            if in_use:
                compact[i] = len(kept_names)
                kept_names.append(names[i])
        names = kept_names
        kept = [(compact[a], compact[b]) for a, b in kept]
    return names, [a for a, _ in kept], [b for _, b in kept]


def _result(found: Dict[str, Any], names: List[Hashable], sources: List[int], targets: List[int],
            parameters: Tuple[Any, ...]) -> "Result":
    """A search's answer from the module, in the graph's own node names."""
    return Result(
        communities=[{names[v] for v in community} for community in found["communities"]],
        link_communities=[[(names[sources[e]], names[targets[e]]) for e in edges] for edges in found["edges"]],
        fitness=found["fitness"],
        q=found["q"],
        generations=found["generations"],
        genome=found["genome"],
        elapsed_ms=found["elapsed_ms"],
        community_count=found["community_count"],
        seed=found["seed"],
        stopped=found["stopped"],
        history=[tuple(row) for row in found["history"]],
        _names=names,
        _edges=list(zip(sources, targets)),
        _community_ids=[list(community) for community in found["communities"]],
        _parameters=parameters,
    )


def find_communities(
    graph: Any,
    *,
    generations: int = 100,
    population: int = 50,
    crossover: float = 0.8,
    mutation: float = 0.2,
    method: int = 1,
    until_converged: bool = False,
    seed: Optional[int] = None,
    threads: Optional[int] = None,
    progress: Optional[Callable[[int, float], Any]] = None,
    time_limit: Optional[float] = None,
    checkpoint: Optional[str] = None,
    checkpoint_every: float = 600.0,
    resume: Optional[str] = None,
    runs: Optional[int] = None,
    search: str = "classic",
    genes: Union[str, int] = "auto",
) -> Any:
    """Finds overlapping communities in an undirected graph.

    graph: a networkx graph, an igraph graph (nodes named by their "name"
        attribute when it has one, or "_nx_name" as igraph.Graph.from_networkx
        leaves them, else by their index) or an iterable of
        (u, v) pairs of hashable node names. The edge order is the iteration
        order. Nodes are numbered, and self-loops and repeated edges handled,
        exactly as ``varnok-tools prepare`` does: ids follow ascending numeric
        order when every name is an int (a string such as "7" is a name, not an
        int), otherwise the order of first appearance; self-loops are dropped,
        repeated edges (in either direction) merged into the first, and nodes
        without any other edge left out. So the same edges give the same
        network as prepare followed by the command-line tool.
    generations: the generation limit (ignored when until_converged is True).
    population: the number of parents; the population holds twice as many.
    crossover, mutation: the probabilities of the two kinds of trial.
    method: 1 partition density, 2 link density times node balance, 3
        partition density times node balance.
    until_converged: run until the best individual is at most 0.001 above
        the worst parent, instead of for a fixed number of generations.
    seed: plays the part of the tool's clock reading in seconds (0 to
        2**32 - 1): with seed=S the result is exactly what ``varnok`` finds on
        the same network and parameters when its clock reads S. None reads
        the clock.
    threads: how many threads score the genomes (default: as many as the
        process may use and the network is large enough to keep busy). The
        result does not depend on it.
    progress: called as progress(generation, best_fitness) after each
        generation. Returning False ends the search there, with the best
        found so far; whatever it raises (and Ctrl-C) stops the search and
        is raised here.
    time_limit: end the search after the first generation that finishes
        this many seconds after it began, with the best found so far.
    checkpoint: a file to save the whole search to, every checkpoint_every
        seconds (0: every generation) and where it ends, so that it can go
        on later with resume=.
    resume: a file saved by checkpoint= (here or by the command-line tool)
        to go on from, with the same graph and parameters: the result is
        then exactly that of the search that was never stopped. The seed
        comes from the file.
    search: "classic" (the tool's own search) or "scaled", which draws genes
        along similar edges and merges fragments: for graphs past a few
        thousand edges, where the classic search needs generations in
        proportion to the graph. Deterministic by seed like the classic one.
    genes: how the population holds its genes, as the command's --genes:
        32 (edge ids), 16 (half the memory, about a quarter slower; graphs
        whose edges have at most 65534 neighbour edges) or "auto" (16 only
        where the memory would not hold 32). "16" and "32" are taken too.
        The result is the same either way.

    runs: with runs=K (2 to 10000), K searches with the seeds S, S+1, ...,
        S+K-1 (S the seed given, or the clock's reading) run side by side,
        as ``varnok --runs K`` runs them: as many at once as there are
        threads (threads= is then the total for all runs, as --threads is)
        and the memory holds, and time_limit holds for all runs together,
        as --time-limit does (a run under way ends after its next
        generation; runs not started by then do not start). What comes back
        is their consensus (see consensus()), with the Results of the runs
        that ran in its .runs. progress is called for every run, one call
        at a time, from the threads that run them. Ctrl-C, or an exception
        in progress, stops every run, and no run calls progress again.

    No decoding trace is produced, and other Python threads run while the
    search does. Bad parameters raise ValueError naming the parameter, with
    the tool's texts. Returns a Result; its communities hold the graph's own
    node names.
    """
    names, sources, targets = number_nodes(_edge_pairs(graph))
    file_parameters = (1 if until_converged else 0, generations, float(crossover), float(mutation), population, method)
    if runs is not None:
        if not _is_integer_name(runs) or runs < 2:
            raise ValueError(f"runs: takes a whole number from 2 up, not {runs!r}")
        if checkpoint is not None or resume is not None:
            raise ValueError("runs: checkpoint and resume take one search, not several")
        start = int(time.time()) & 0xFFFFFFFF if seed is None else seed
        if not _is_integer_name(start):
            raise ValueError(f"seed: must be 0 to 4294967295 (a clock reading in seconds), not {start!r}")
        found = _varnok.search_many(
            sources, targets, len(names), generations, population, float(crossover), float(mutation), method,
            bool(until_converged), start, runs, threads, progress,
            None if time_limit is None else float(time_limit), str(search), _gene_width(genes))
        return _consensus([_result(one, names, sources, targets, file_parameters) for one in found], 0.5, 0.5)
    found = _varnok.search(
        sources, targets, len(names), generations, population, float(crossover), float(mutation), method,
        bool(until_converged), seed, threads, progress,
        None if time_limit is None else float(time_limit),
        None if checkpoint is None else os.fspath(checkpoint),
        float(checkpoint_every),
        None if resume is None else os.fspath(resume),
        str(search),
        _gene_width(genes),
    )
    return _result(found, names, sources, targets, file_parameters)
