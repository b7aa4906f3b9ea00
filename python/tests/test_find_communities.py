"""The Python module against the command-line tool's own result files.

tests/golden holds whole seeded runs of the tool: for each case the network,
the six parameters, the clock seed, and the community file and report that
the tool wrote. find_communities with seed=S must find exactly those.
"""

import os
import pathlib
import re
import signal
import threading
import warnings

import pytest

import varnok

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "golden"


def golden_cases():
    cases = []
    for line in (GOLDEN / "cases.txt").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        name, network, mode, generations, crossover, mutation, population, method, seed = line.split()
        if int(method) not in (1, 2, 3):
            continue  # the module refuses what the tool only warns about
        cases.append(pytest.param(name, network, dict(
            until_converged=int(mode) != 0, generations=int(generations), crossover=float(crossover),
            mutation=float(mutation), population=int(population), method=int(method), seed=int(seed)), id=name))
    return cases


def read_edges(network):
    return [tuple(int(v) for v in line.split("\t")) for line in (ROOT / network).read_text().splitlines()]


def community_file(name):
    return [[int(v) for v in line.split("\t") if v] for line in (GOLDEN / f"{name}.community").read_text().splitlines()]


def report_figure(name, pattern):
    return re.search(pattern, (GOLDEN / f"{name}.report").read_text()).group(1)


@pytest.mark.parametrize("name,network,parameters", golden_cases())
def test_same_communities_as_the_tool_under_the_same_seed(name, network, parameters):
    result = varnok.find_communities(read_edges(network), **parameters)
    assert result.communities == [set(community) for community in community_file(name)]
    assert f"{result.fitness:10.6f}" == report_figure(name, r"the evaluation value is (.{10}):")
    assert f"{result.q:10.6f}" == report_figure(name, r"q value is (.{10}):")
    assert result.generations == int(report_figure(name, r"the running generation: (\d+)"))
    assert " ".join(map(str, result.genome)) == report_figure(name, r"the gene is:\n(.*) \n")


def karate_parameters(method):
    return dict(generations=20, population=20, crossover=0.8, mutation=0.2, method=method, seed=1001)


@pytest.mark.parametrize("method", [1, 2, 3])
def test_networkx_igraph_and_string_names_give_the_same_network(method):
    nx = pytest.importorskip("networkx")
    ig = pytest.importorskip("igraph")
    edges = read_edges("examples/karate.txt")
    expected = varnok.find_communities(edges, **karate_parameters(method))
    # The karate file lists its edges sorted, which is also the order in
    # which networkx iterates them once the nodes are added in order.
    graph = nx.Graph()
    graph.add_nodes_from(range(34))
    graph.add_edges_from(edges)
    assert list(graph.edges()) == edges
    assert varnok.find_communities(graph, **karate_parameters(method)) == expected
    assert varnok.find_communities(ig.Graph(edges=edges), **karate_parameters(method)) == expected
    # Names that are not ints are numbered by first appearance: the same as
    # the ids that number_nodes gives them, run as a list of ids.
    named = ig.Graph(edges=edges)
    named.vs["name"] = [f"member {v}" for v in range(named.vcount())]
    by_name = varnok.find_communities(named, **karate_parameters(method))
    names, sources, targets = varnok.number_nodes((f"member {a}", f"member {b}") for a, b in edges)
    by_id = varnok.find_communities(list(zip(sources, targets)), **karate_parameters(method))
    assert by_name.communities == [{names[v] for v in c} for c in by_id.communities]
    assert by_name.fitness == by_id.fitness
    assert by_name == varnok.find_communities([(f"member {a}", f"member {b}") for a, b in edges],
                                              **karate_parameters(method))


def test_numbering_follows_prepare():
    # Integers: numeric order; a self-loop dropped, with the node that had
    # only it; the reverse and the repeat of an edge merged into the first.
    names, sources, targets = varnok.number_nodes([(30, 10), (10, 30), (10, 20), (99, 99), (20, 30), (30, 10)])
    assert (names, sources, targets) == ([10, 20, 30], [2, 0, 1], [0, 1, 2])
    # Any other name: order of first appearance.
    names, sources, targets = varnok.number_nodes([("b", "a"), ("a", 1), (1, "b")])
    assert (names, sources, targets) == (["b", "a", 1], [0, 1, 2], [1, 2, 0])


@pytest.mark.parametrize("arguments,message", [
    (dict(population=0), "population: the population size (value 5) must be at least 1, not 0"),
    (dict(population=2 ** 31), "population: value 5 (population size) '2147483648' does not fit a 32-bit integer"),
    (dict(generations=-1), "generations: the generation limit must be at least 0, not -1"),
    (dict(method=4), "method: the fitness method must be 1, 2 or 3, not 4"),
    (dict(seed=-1), "seed: must be 0 to 4294967295"),
    (dict(threads=0), "threads: must be 1 to 4096, not 0"),
    (dict(search="fast"), 'search: takes "classic" or "scaled", not "fast"'),
    (dict(genes=8), 'genes: takes "auto", 16 or 32, not "8"'),
    (dict(genes="16 "), 'genes: takes "auto", 16 or 32, not "16 "'),
    (dict(genes=16.0), 'genes: takes "auto", 16 or 32, not "16.0"'),
    (dict(genes=True), 'genes: takes "auto", 16 or 32, not "True"'),
    (dict(until_converged=True, crossover=0.0, mutation=0.0),
     "until_converged: no trial can ever change the population (mutation probability 0, crossover probability 0, "
     "population size 50), so it cannot converge"),
])
def test_bad_parameters_raise_value_error_naming_the_value(arguments, message):
    with pytest.raises(ValueError) as raised:
        varnok.find_communities([(0, 1), (1, 2)], **arguments)
    assert str(raised.value).startswith(message)


def test_bad_graphs():
    with pytest.raises(ValueError, match="graph: the network has no edges"):
        varnok.find_communities([(1, 1)])
    with pytest.raises(ValueError, match="graph: edge 1 is not a pair of node names"):
        varnok.find_communities([(0, 1), (0, 1, 2)])


def test_progress_is_called_once_per_generation_and_can_stop_the_search():
    calls = []
    result = varnok.find_communities(read_edges("examples/karate.txt"), generations=7, population=6, seed=3,
                                     progress=lambda generation, best: calls.append((generation, best)))
    assert [generation for generation, _ in calls] == list(range(1, 8))
    assert calls[-1][1] == result.fitness
    assert all(a[1] <= b[1] for a, b in zip(calls, calls[1:]))  # the best never gets worse

    class Enough(Exception):
        pass

    def stop(generation, best):
        if generation == 2:
            raise Enough()

    with pytest.raises(Enough):
        varnok.find_communities(read_edges("examples/karate.txt"), generations=50, population=6, progress=stop)


def test_threads_change_nothing():
    edges = read_edges("tests/golden/hub.txt")
    one = varnok.find_communities(edges, generations=3, population=8, method=3, seed=5, threads=1)
    two = varnok.find_communities(edges, generations=3, population=8, method=3, seed=5, threads=2)
    assert one == two


def test_the_scaled_search_repeats_on_any_threads_and_is_not_the_classic_one():
    edges = read_edges("tests/golden/hub.txt")
    settings = dict(generations=5, population=8, method=1, seed=5)
    one = varnok.find_communities(edges, threads=1, search="scaled", **settings)
    two = varnok.find_communities(edges, threads=3, search="scaled", **settings)
    assert one == two
    assert one.genome != varnok.find_communities(edges, threads=1, **settings).genome
    # Its genes point at their own edge nowhere (every edge here has a neighbour).
    assert all(gene != e for e, gene in enumerate(one.genome))
    # runs= takes it to every run.
    many = varnok.find_communities(edges, runs=2, search="scaled", **settings)
    assert many.runs[0].genome == one.genome


@pytest.mark.parametrize("search", ["classic", "scaled"])
def test_genes_in_16_or_32_bits_give_the_same_result(search):
    edges = read_edges("tests/golden/hub.txt")
    settings = dict(generations=4, population=8, method=2, seed=7, search=search)
    wide = varnok.find_communities(edges, genes=32, **settings)
    assert wide == varnok.find_communities(edges, genes=16, **settings)
    assert wide == varnok.find_communities(edges, genes="16", threads=3, **settings)
    assert wide == varnok.find_communities(edges, genes="auto", **settings)
    assert wide.generations == 4
    many = varnok.find_communities(edges, runs=2, genes=16, **settings)
    assert many.runs[0] == wide


def test_16_bit_genes_are_refused_where_an_edge_has_too_many_neighbours():
    star = [(0, leaf) for leaf in range(1, 65538)]  # each edge touches 65536 others
    for runs in (None, 2):
        with pytest.raises(ValueError, match="^genes: 16: ") as raised:
            varnok.find_communities(star, generations=1, population=2, seed=1, genes=16, runs=runs)
        assert "65534" in str(raised.value)


def test_progress_returning_false_stops_with_the_best_so_far():
    edges = read_edges("examples/karate.txt")
    stopped = varnok.find_communities(edges, generations=50, population=8, seed=11,
                                      progress=lambda generation, best: generation < 4)
    assert stopped.stopped and stopped.generations == 4
    four = varnok.find_communities(edges, generations=4, population=8, seed=11)
    assert not four.stopped
    assert stopped == four  # the same search, cut at the same generation


def test_seed_is_recorded_and_repeats_the_search():
    edges = read_edges("examples/karate.txt")
    first = varnok.find_communities(edges, generations=5, population=6)
    assert isinstance(first.seed, int)
    assert varnok.find_communities(edges, generations=5, population=6, seed=first.seed) == first
    assert varnok.find_communities(edges, generations=5, population=6, seed=42).seed == 42


def test_time_limit_ends_after_a_generation():
    result = varnok.find_communities(read_edges("examples/karate.txt"), generations=10 ** 8, population=6,
                                     seed=1, time_limit=0)
    assert result.stopped and result.generations == 1


@pytest.mark.parametrize("method,threads", [(1, 1), (3, 4)])
def test_a_stopped_search_resumes_to_the_uninterrupted_result(tmp_path, method, threads):
    edges = read_edges("tests/golden/hub.txt")
    parameters = dict(generations=9, population=10, method=method, seed=8)
    whole = varnok.find_communities(edges, **parameters)
    saved = tmp_path / "run.ckpt"
    cut = varnok.find_communities(edges, **parameters, checkpoint=saved, threads=threads,
                                  progress=lambda generation, best: generation < 5)
    assert cut.generations == 5
    generations = []
    resumed = varnok.find_communities(edges, **dict(parameters, seed=None), resume=saved,
                                      progress=lambda generation, best: generations.append(generation))
    assert generations == [6, 7, 8, 9]
    assert resumed == whole and resumed.seed == 8
    with pytest.raises(ValueError, match="resume: cannot resume from .*: it was made with other parameters"):
        varnok.find_communities(edges, **dict(parameters, seed=None, generations=10), resume=saved)
    with pytest.raises(ValueError, match="seed: a resumed search keeps the seed it started with"):
        varnok.find_communities(edges, **parameters, resume=saved)


def interrupted_after_the_edges(edges, search):
    """Calls search(the edges) with a SIGINT a fifth of a second after the
    edges have been read; the KeyboardInterrupt it must raise."""
    timer = threading.Timer(0.2, lambda: os.kill(os.getpid(), signal.SIGINT))

    def edges_then_interrupt():
        yield from edges
        timer.start()

    # A process started in the background by a shell ignores SIGINT, and
    # Python then leaves it ignored: Ctrl-C's own handler, for this test.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt) as interrupted:
            search(edges_then_interrupt())
    finally:
        timer.cancel()
        if timer.ident is not None:
            timer.join()
        signal.signal(signal.SIGINT, previous)
    return interrupted


def test_ctrl_c_during_the_initial_population_stops_it():
    # 16 000 genomes of 2 500 edges on one thread take seconds; the
    # interrupt comes long before the first generation could, however busy
    # the machine.
    generations = []
    interrupted = interrupted_after_the_edges(
        read_edges("tests/golden/hub.txt"),
        lambda edges: varnok.find_communities(edges, generations=1, population=8000, seed=1, threads=1,
                                              progress=lambda generation, best: generations.append(generation)))
    assert generations == []
    # Raised by the search itself, not by Python code before it.
    assert "_varnok.search(" in str(interrupted.traceback[-1].statement)


def test_history_has_a_row_per_generation_and_goes_on_after_a_resume(tmp_path):
    edges = read_edges("examples/karate.txt")
    whole = varnok.find_communities(edges, generations=6, population=8, seed=4)
    assert [row[0] for row in whole.history] == list(range(0, 7))
    assert whole.history[-1][1] == whole.fitness
    assert whole.history[0][4] == 16  # the initial population: 2P evaluations
    assert all(best >= median >= worst for _, best, worst, median, _, _ in whole.history)
    saved = tmp_path / "run.ckpt"
    cut = varnok.find_communities(edges, generations=6, population=8, seed=4, checkpoint=saved,
                                  progress=lambda generation, best: generation < 2)
    resumed = varnok.find_communities(edges, generations=6, population=8, resume=saved)
    assert [row[:5] for row in cut.history + resumed.history] == [row[:5] for row in whole.history]


def test_results_convert_to_networkx_and_igraph_terms():
    ig = pytest.importorskip("igraph")
    edges = read_edges("examples/karate.txt")
    graph = ig.Graph(edges=edges)
    graph.vs["name"] = [f"m{v}" for v in range(graph.vcount())]
    result = varnok.find_communities(graph, generations=10, population=10, seed=3)
    assert all(isinstance(community, set) for community in result.communities)
    # Nodes and their communities, both ways round.
    membership = result.to_node_membership()
    for index, community in enumerate(result.communities):
        for node in community:
            assert index in membership[node]
    assert set(membership) == set().union(*result.communities)
    # An igraph VertexCover of the same graph, as igraph builds it itself.
    cover = result.to_igraph_cover(graph)
    assert isinstance(cover, ig.VertexCover)
    expected = ig.VertexCover(graph, [sorted(graph.vs.find(name=n).index for n in c) for c in result.communities])
    assert [sorted(cluster) for cluster in cover] == [sorted(cluster) for cluster in expected]
    assert cover.graph is graph
    # The link communities: the edges whose ends make each community.
    assert len(result.link_communities) == len(result.communities)
    for community, links in zip(result.communities, result.link_communities):
        assert {node for edge in links for node in edge} <= community
        assert all(graph.get_eid(a, b, error=False) >= 0 for a, b in links)
    with pytest.raises(TypeError):
        hash(result)


def test_what_the_search_leaves_aside_is_warned_about():
    nx = pytest.importorskip("networkx")
    ig = pytest.importorskip("igraph")
    edges = read_edges("examples/karate.txt")
    cases = [
        (nx.Graph([(a, b, {"weight": 2.0}) for a, b in edges]), "weights are not used"),
        (nx.DiGraph(edges), "directed"),
        (nx.MultiGraph(edges + edges[:3]), "parallel edges are merged"),
        (ig.Graph(edges=edges, directed=True), "directed"),
        (ig.Graph(edges=edges + edges[:2]), "parallel edges are merged"),
    ]
    for graph, message in cases:
        with pytest.warns(UserWarning, match=message):
            varnok.find_communities(graph, generations=1, population=4, seed=1)
    with warnings.catch_warnings():
        warnings.simplefilter("error", UserWarning)
        varnok.find_communities(nx.Graph(edges), generations=1, population=4, seed=1)


def test_write_gives_the_files_the_tool_and_its_companion_take(tmp_path):
    """The network, its labels and the communities in ids are what prepare and
    the command write for the same edges and seed; in names, what label
    writes; the history, what --history writes."""
    edges = read_edges("examples/karate.txt")
    named = [(f"member {a + 1}", f"member {b + 1}") for a, b in edges]
    result = varnok.find_communities(named, generations=5, population=8, seed=21)
    paths = result.write(tmp_path / "karate")
    assert paths["network"] == str(tmp_path / "karate.txt")
    network = (tmp_path / "karate.txt").read_text().splitlines()
    labels = dict(line.split("\t") for line in (tmp_path / "karate.txt.labels").read_text().splitlines())
    assert len(network) == len(edges)
    # Every edge written in ids is an edge of the input in names.
    given = {frozenset(pair) for pair in named}
    assert all(frozenset((labels[a], labels[b])) in given for a, b in (line.split("\t") for line in network))
    # The command on the written network and the same seed writes the same communities.
    tool = varnok.find_communities([tuple(map(int, line.split("\t"))) for line in network],
                                   generations=5, population=8, seed=21)
    ids = (tmp_path / "karate.txt_community.txt").read_text()
    assert ids == "".join("".join(f"{v}\t" for v in sorted(c)) + "\n" for c in tool.communities)
    in_names = [set(filter(None, line.split("\t")))
                for line in (tmp_path / "karate.communities.txt").read_text().splitlines()]
    assert in_names == result.communities
    history = (tmp_path / "karate.history.csv").read_text().splitlines()
    assert history[0].startswith(f"# varnok {varnok.__version__} seed 21 parameters 0 5 0.8 0.2 8 1")
    assert history[1].startswith("generation,best_fitness")
    assert len(history) == 2 + len(result.history)
    bad = varnok.find_communities([("a\tb", "c"), ("c", "d")], generations=1, population=2, seed=1)
    with pytest.raises(ValueError, match="TAB or a line end"):
        bad.write(tmp_path / "bad")


def test_igraph_from_networkx_keeps_the_names():
    nx = pytest.importorskip("networkx")
    ig = pytest.importorskip("igraph")
    graph = nx.Graph([(f"n{a}", f"n{b}") for a, b in read_edges("examples/karate.txt")])
    result = varnok.find_communities(graph, generations=3, population=6, seed=4)
    converted = ig.Graph.from_networkx(graph)
    assert varnok.find_communities(converted, generations=3, population=6, seed=4) == result
    cover = result.to_igraph_cover(converted)
    names = converted.vs["_nx_name"]
    assert [{names[v] for v in cluster} for cluster in cover] == result.communities


def test_consensus_keeps_what_recurs_in_any_order():
    runs = [
        [{"a", "b", "c", "d", "e"}, {"g", "h", "i", "j"}],
        [{"a", "b", "c", "d", "e", "f"}, {"f", "g"}],
        [{"e", "d", "c", "b", "a"}, {"j", "i", "h", "g"}],
    ]
    found = varnok.consensus(runs)
    assert found.communities == [{"a", "b", "c", "d", "e"}, {"g", "h", "i", "j"}]
    assert found.share == [1.0, 2 / 3]
    assert found.node_share["g"] == {1: 2 / 3}
    assert found.left_out == {"f"}
    table = found.table()
    assert [row["kept"] for row in table] == [True, True, False]
    assert table[2]["members"] == ["f", "g"]
    for order in ([2, 0, 1], [1, 2, 0]):
        assert varnok.consensus([runs[k] for k in order]) == found
    with pytest.raises(ValueError, match="two covers or more"):
        varnok.consensus(runs[:1])


def test_consensus_says_when_it_is_not_to_be_trusted():
    # Two covers that split the same six nodes each their own way.
    with pytest.warns(UserWarning, match="consensus: warning: the runs agree at a median ONMI of only"):
        split = varnok.consensus([[{0, 1, 2}, {3, 4, 5}], [{0, 3}, {1, 4}, {2, 5}]])
    assert [line.split(":")[0] for line in split.warnings] == ["warning", "warning"]
    assert "puts only 0 of the 6 nodes" in split.warnings[1]
    assert varnok.consensus([[{0, 1, 2}, {3, 4, 5}]] * 2).warnings == []


def test_runs_give_the_consensus_of_searches_with_consecutive_seeds(tmp_path):
    edges = read_edges("examples/karate.txt")
    parameters = dict(generations=5, population=10)
    together = varnok.find_communities(edges, runs=3, seed=40, **parameters)
    assert isinstance(together, varnok.Consensus)
    assert [run.seed for run in together.runs] == [40, 41, 42]
    assert together.runs[1] == varnok.find_communities(edges, seed=41, **parameters)
    assert together == varnok.consensus([varnok.find_communities(edges, seed=40 + k, **parameters) for k in range(3)])
    assert 0.0 <= together.agreement <= 1.0
    # The same consensus as varnok --runs 3 --seed 40 writes.
    golden = [[int(v) for v in line.split("\t") if v]
              for line in (GOLDEN / "karate-3-runs.consensus").read_text().splitlines()]
    assert together.communities == [set(community) for community in golden]
    rows = [line.split("\t") for line in (GOLDEN / "karate-3-runs.table").read_text().splitlines()[1:]]
    assert [f"{share:.4f}" for share in together.share] == [row[3] for row in rows]
    # write() gives those files byte for byte: the library writes them.
    paths = together.write(tmp_path / "karate")
    assert pathlib.Path(paths["consensus"]).read_bytes() == (GOLDEN / "karate-3-runs.consensus").read_bytes()
    assert pathlib.Path(paths["table"]).read_bytes() == (GOLDEN / "karate-3-runs.table").read_bytes()
    with pytest.raises(ValueError, match="runs"):
        varnok.find_communities(edges, runs=1, **parameters)


def test_runs_side_by_side_stop_together_when_progress_raises():
    edges = read_edges("examples/karate.txt")
    calls = []

    def progress(generation, best):
        calls.append(generation)
        if len(calls) == 10 * 4:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        varnok.find_communities(edges, runs=4, seed=3, generations=100000, population=10, threads=2,
                                progress=progress)
    assert len(calls) == 10 * 4  # once it has raised, no run calls it again


def test_runs_share_the_time_limit_and_the_threads_as_the_command_does():
    edges = read_edges("examples/karate.txt")
    # On one thread the runs go one after another: with no time left after
    # the first, as with varnok --runs 4 --threads 1 --time-limit 0, only
    # the first runs, and it stops after its first generation.
    together = varnok.find_communities(edges, runs=4, seed=7, threads=1, time_limit=0, generations=50,
                                       population=10)
    assert [run.seed for run in together.runs] == [7]
    assert together.runs[0].stopped and together.runs[0].generations == 1
    # The library refuses what the command refuses, naming the keyword.
    # A number is named as given, never as clamped to fit.
    for arguments, message in ((dict(threads=0), "threads: must be 1 to 4096, not 0"),
                               (dict(threads=99999), "threads: must be 1 to 4096, not 99999"),
                               (dict(threads=2 ** 40), "threads: 1099511627776 is far outside what it takes"),
                               (dict(runs=10001), "runs: must be a whole number from 1 to 10000, not 10001"),
                               (dict(runs=2 ** 40), "runs: 1099511627776 is far outside what it takes"),
                               (dict(time_limit=-1.0), "time_limit: must be a number of seconds, at least 0"),
                               (dict(seed=2 ** 32 - 2), "seed: 3 runs from seed 4294967294 would go past")):
        with pytest.raises(ValueError) as raised:
            varnok.find_communities(edges, **{"runs": 3, **arguments})
        assert str(raised.value).startswith(message)
    with pytest.raises(ValueError, match="time_limit: must be a number of seconds, at least 0"):
        varnok.find_communities(edges, time_limit=-1.0)


def test_ctrl_c_stops_every_run_during_their_initial_populations():
    calls = []
    interrupted = interrupted_after_the_edges(
        read_edges("tests/golden/hub.txt"),
        lambda edges: varnok.find_communities(edges, runs=3, generations=1, population=4000, seed=1, threads=3,
                                              progress=lambda generation, best: calls.append(generation)))
    assert calls == []
    assert "_varnok.search_many(" in str(interrupted.traceback[-1].statement)


def test_consensus_write_gives_the_files_of_a_consensus_page(tmp_path):
    """The consensus in the network's ids, its table and node table as
    varnok --runs writes them, each run's community file under its seed and
    the folder's run list: what varnok-tools report takes for the page."""
    edges = read_edges("examples/karate.txt")
    named = [(f"member {a + 1}", f"member {b + 1}") for a, b in edges]
    together = varnok.find_communities(named, runs=3, seed=5, generations=5, population=8)
    paths = together.write(tmp_path / "karate")
    labels = dict(line.split("\t") for line in (tmp_path / "karate.txt.labels").read_text().splitlines())
    cover = [{labels[v] for v in line.split("\t") if v}
             for line in (tmp_path / "karate.txt_consensus.txt").read_text().splitlines()]
    assert cover == together.communities
    table = (tmp_path / "karate.txt_consensus_table.tsv").read_text().splitlines()
    assert table[0] == ("community\tnodes\truns\tshare\tmin_member_share\tmedian_member_share\tsize_share\tlarge"
                        "\tmembers")
    assert [float(row.split("\t")[3]) for row in table[1:]] == [round(share, 4) for share in together.share]
    nodes = [line.split("\t") for line in (tmp_path / "karate.txt_consensus_nodes.tsv").read_text().splitlines()]
    assert nodes[0] == ["node", "community", "share"]
    assert {labels[v] for v, k, _ in nodes[1:] if k == "-"} == together.left_out
    for v, k, share in nodes[1:]:
        if k != "-":
            assert float(share) == round(together.node_share[labels[v]][int(k)], 4)
    runs = pathlib.Path(paths["runs_folder"])
    assert sorted(p.name for p in runs.iterdir()) == ["runs.txt", "seed-5", "seed-6", "seed-7"]
    assert (runs / "runs.txt").read_text().endswith("runs 3 seed 5\n")
    for run in together.runs:
        written = (runs / f"seed-{run.seed}" / "karate.txt_community.txt").read_text()
        assert [{labels[v] for v in line.split("\t") if v} for line in written.splitlines()] == run.communities
    # The page, where the companion is built beside the module.
    tools = pathlib.Path(os.environ.get("VARNOK_TOOLS", ROOT / "build" / "release" / "varnok-tools"))
    if tools.exists():
        import subprocess
        done = subprocess.run([str(tools), "report", paths["network"], paths["consensus"], "--labels", paths["labels"],
                               "--consensus", paths["table"], "--node-shares", paths["nodes"],
                               "--runs-folder", paths["runs_folder"], "-o", str(tmp_path / "page.html")],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert '"compared":3' in (tmp_path / "page.html").read_text()
    with pytest.raises(ValueError, match="Results of its runs"):
        varnok.consensus([[{1, 2}], [{1, 2}]]).write(tmp_path / "covers")
