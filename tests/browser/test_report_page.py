"""The page of varnok-tools report, opened in headless Chromium from a file://
address with the network shut off: it must draw, respond and fetch nothing.

Run by scripts/browser.sh, which builds the tools and installs Chromium,
ChromeDriver and Selenium when they are missing. VARNOK_BUILD names the
build folder (default build/release); screenshots go to VARNOK_SCREENSHOTS.
"""

import json
import math
import os
import pathlib
import random
import re
import subprocess
import tempfile
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("VARNOK_BUILD", ROOT / "build" / "release"))
SHOTS = pathlib.Path(os.environ.get("VARNOK_SCREENSHOTS", BUILD / "browser"))


def run(*command, cwd):
    done = subprocess.run([str(c) for c in command], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


@pytest.fixture(scope="module")
def browser():
    options = Options()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1400,1800",
                 # No network at all: every request would go to a proxy that is not there.
                 "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=<-loopback>"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root otherwise
    profile = tempfile.mkdtemp(prefix="varnok-chromium-")
    options.add_argument(f"--user-data-dir={profile}")
    options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")),
                              options=options)
    yield driver
    driver.quit()


def open_page(driver, page, timeout=60):
    driver.get(page.as_uri())
    deadline = time.time() + timeout
    while driver.execute_script("return document.body && document.body.dataset.ready") != "yes":
        assert time.time() < deadline, "the page did not finish drawing"
        time.sleep(0.1)


def no_errors_and_nothing_fetched(driver):
    errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    assert errors == []
    assert driver.execute_script("return performance.getEntriesByType('resource').length") == 0


def count(driver, selector):
    return len(driver.find_elements(By.CSS_SELECTOR, selector))


@pytest.fixture(scope="module")
def karate(tmp_path_factory):
    folder = tmp_path_factory.mktemp("karate")
    for name in ("karate.txt", "karate.truth"):
        (folder / name).write_bytes((ROOT / "examples" / name).read_bytes())
    (folder / "run.par").write_text("0\n60\n0.8\n0.2\n20\n1\n")
    run(BUILD / "varnok", "-q", "--seed", "7", "--history", "history.csv", "karate.txt", "run.par", cwd=folder)
    run(BUILD / "varnok-tools", "report", "karate.txt", "karate.txt_community.txt", "--truth", "karate.truth",
        "--history", "history.csv", "--report", "karate.txt_VARNOK_result.txt", "-o", "karate.html", cwd=folder)
    return folder


def test_karate_page_draws_picks_out_sorts_and_charts(browser, karate):
    open_page(browser, karate / "karate.html")
    SHOTS.mkdir(parents=True, exist_ok=True)  # save_screenshot says nothing when it cannot write
    assert browser.save_screenshot(str(SHOTS / "karate-page.png"))  # doc/karate-page.png, as the page opens
    no_errors_and_nothing_fetched(browser)
    communities = [[int(v) for v in line.split("\t") if v]
                   for line in (karate / "karate.txt_community.txt").read_text().splitlines()]
    # A small network opens on its drawing; the map is one click away.
    assert browser.find_element(By.ID, "nodes").is_displayed()
    assert not browser.find_element(By.ID, "map").is_displayed()
    # One shape per node and per edge; a name per node, of which the 30
    # largest hubs' show (karate's 34 all fit, but the rule is the same).
    assert count(browser, "#nodes > .node") == 34
    assert count(browser, "#names text") == 34
    shown = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#names text") if e.is_displayed()]
    assert len(shown) == 30 and "33" in shown and "0" in shown
    assert count(browser, "#edges > .edge") == 78
    # Clicking a community in the legend picks out exactly its members.
    largest = max(range(len(communities)), key=lambda k: (len(communities[k]), -k))
    browser.find_element(By.CSS_SELECTOR, f"#legend li[data-community='{largest}']").click()
    picked = sorted(int(e.get_attribute("data-id")) for e in browser.find_elements(By.CSS_SELECTOR, "#nodes > .node.hl"))
    assert picked == sorted(communities[largest])
    assert count(browser, "#nodes > .node.dim") == 34 - len(communities[largest])
    browser.save_screenshot(str(SHOTS / "karate-picked.png"))
    browser.find_element(By.CSS_SELECTOR, f"#legend li[data-community='{largest}']").click()  # and back
    assert count(browser, "#nodes > .node.dim") == 0
    # The table: a row per community, sorted by size on a click.
    assert count(browser, "#communities tbody tr") == len(communities)
    browser.find_element(By.CSS_SELECTOR, "#communities th[data-key='size']").click()
    sizes = [int(row.get_attribute("data-size")) for row in browser.find_elements(By.CSS_SELECTOR, "#communities tbody tr")]
    assert sizes == sorted((len(c) for c in communities), reverse=True)
    # A row picks its community out too.
    browser.find_element(By.CSS_SELECTOR, f"#communities tbody tr[data-community='{largest}']").click()
    assert count(browser, "#nodes > .node.hl") == len(communities[largest])
    # The history chart: a point per generation and the initial population.
    rows = [line for line in (karate / "history.csv").read_text().splitlines() if line[:1].isdigit()]
    assert len(rows) == 61
    assert count(browser, "#history-chart circle.best-point") == len(rows)
    assert count(browser, "#history-chart circle.worst-point") == len(rows)
    # The scores of compare, near the top (before the drawing), and the run's seed from the history.
    scores = browser.find_element(By.ID, "scores").text
    assert "ONMI (max)" in scores and "Omega index" in scores and "1: the same communities" in scores
    assert browser.execute_script("return document.getElementById('scores-section')"
                                  ".compareDocumentPosition(document.getElementById('network'))") & 4
    facts = browser.find_element(By.ID, "facts").text
    assert "seed 7" in facts
    assert "modularity" in facts  # q explained
    # The six parameters by name, the log axis at 0, 1, 10, and what a pie is.
    assert "generation limit 60, population 20, crossover 0.8, mutation 0.2, method 1 (partition density)" in facts
    ticks = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#history-chart text.tick")]
    assert ticks == ["0", "1", "10"]
    assert "several communities" in browser.find_element(By.ID, "pie-note").text
    # The nodes' table: a row per node, by degree; the search finds a node
    # by name and a community by number.
    assert count(browser, "#nodes-table tbody tr") == 34
    degrees = [int(row.find_elements(By.TAG_NAME, "td")[1].text)
               for row in browser.find_elements(By.CSS_SELECTOR, "#nodes-table tbody tr")]
    assert degrees == sorted(degrees, reverse=True) and degrees[0] == 17
    search = browser.find_element(By.ID, "search")
    search.send_keys("33\n")
    found = browser.find_elements(By.CSS_SELECTOR, "#nodes > .node.found")
    assert [e.get_attribute("data-id") for e in found] == ["33"]
    assert browser.find_element(By.ID, "search-result").text.startswith("33 (node 33)")
    # A node found stands out: a ring around it and its name on top.
    assert count(browser, "#marks .found-ring") == 1
    assert browser.find_element(By.CSS_SELECTOR, "#marks .found-name").text == "33"
    search.clear()
    search.send_keys(f"#{largest + 1}\n")
    assert count(browser, "#nodes > .node.hl") == len(communities[largest])
    # "#N" opens the community: the drawing zooms to it.
    assert browser.find_element(By.ID, "drawing").get_attribute("viewBox") != "0.00 0.00 1000.00 1000.00"
    search.clear()
    search.send_keys(f"#{largest + 1}\n")  # the same number again keeps it picked out
    assert count(browser, "#nodes > .node.hl") == len(communities[largest])
    browser.find_element(By.CSS_SELECTOR, f"#communities tbody tr[data-community='{largest}']").click()  # and back
    browser.find_element(By.CSS_SELECTOR, "#communities th[data-key='index']").click()
    assert count(browser, "#nodes > .node.hl") == 0
    browser.save_screenshot(str(SHOTS / "karate.png"))
    no_errors_and_nothing_fetched(browser)


def test_nodes_in_no_community_are_named_and_size_labels_do_not_collide(browser, tmp_path):
    """Communities of 1 to 2048 nodes give size bins whose labels would run
    into each other; nodes in no community have a line of their own in the
    legend."""
    n = 4200
    (tmp_path / "net.txt").write_text("".join(f"{v}\t{v + 1}\n" for v in range(n - 1)))
    communities, start = [], 0
    for size in [1, 2, 3, 5, 9, 17, 33, 65, 129, 257, 513, 1025, 2049]:
        communities.append(range(start, start + min(size, 2048)))
        start += min(size, 2048)
    assert start < n
    (tmp_path / "cover.txt").write_text("".join("\t".join(map(str, c)) + "\n" for c in communities))
    run(BUILD / "varnok-tools", "report", "net.txt", "cover.txt", "-o", "page.html", cwd=tmp_path)
    open_page(browser, tmp_path / "page.html")
    loose = browser.find_element(By.CSS_SELECTOR, "#legend li.loose").text
    assert loose == f"{n - start} nodes in no community (grey)"
    labels = browser.find_elements(By.CSS_SELECTOR, "#sizes-chart text[text-anchor='end'][transform]")
    assert [label.text for label in labels][-2:] == ["513–1024", "1025–2048"] and len(labels) == 12
    # Set aslant at 40 degrees, parallel neighbours stand apart by their
    # anchors' distance times sin 40: more than a line of text is high.
    xs = [float(label.get_attribute("x")) for label in labels]
    high = max(browser.execute_script("return arguments[0].getBBox().height", label) for label in labels)
    assert min(b - a for a, b in zip(xs, xs[1:])) * math.sin(math.radians(40)) >= high
    # And no label runs into the axis title under it.
    bottoms = [browser.execute_script("return arguments[0].getBoundingClientRect().bottom", label) for label in labels]
    title = browser.find_element(By.XPATH, "//*[@id='sizes-chart']/*[text()='nodes in the community']")
    assert max(bottoms) <= browser.execute_script("return arguments[0].getBoundingClientRect().top", title) + 1
    browser.save_screenshot(str(SHOTS / "size-labels.png"))
    no_errors_and_nothing_fetched(browser)


def planted(folder, groups, size, inside, outside_edges, seed):
    """A planted partition: groups of nodes joined inside with probability
    `inside`, plus `outside_edges` random edges between groups."""
    rng = random.Random(seed)
    n = groups * size
    edges = set()
    for g in range(groups):
        nodes = range(g * size, (g + 1) * size)
        for a in nodes:
            edges.add((a, a + 1 if a + 1 < (g + 1) * size else g * size))  # a ring keeps every node in
            for _ in range(max(1, int(inside * size))):
                b = rng.randrange(g * size, (g + 1) * size)
                if a != b:
                    edges.add((min(a, b), max(a, b)))
    while outside_edges > 0:
        a, b = rng.randrange(n), rng.randrange(n)
        if a // size != b // size:
            edges.add((min(a, b), max(a, b)))
            outside_edges -= 1
    (folder / "net.txt").write_text("".join(f"{a}\t{b}\n" for a, b in sorted(edges)))
    (folder / "net.truth").write_text("".join(
        "\t".join(str(v) for v in range(g * size, (g + 1) * size)) + "\n" for g in range(groups)))
    return n, len(edges)


def test_exports_are_made_in_the_page(browser, karate, tmp_path):
    """The drawing as SVG and both tables as CSV, saved from the buttons,
    read back: the SVG is well-formed with a shape per node, the CSVs have a
    row per community and per node."""
    import xml.etree.ElementTree as ElementTree
    browser.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(tmp_path)})
    open_page(browser, karate / "karate.html")
    for button, name in (("export-svg", "karate.txt.svg"), ("export-communities", "karate.txt_communities.csv"),
                         ("export-nodes", "karate.txt_nodes.csv")):
        browser.find_element(By.ID, button).click()
        deadline = time.time() + 20
        while not (tmp_path / name).exists() and time.time() < deadline:
            time.sleep(0.1)
        assert (tmp_path / name).exists(), name
    # Chromium names a download as asked once it is whole; another download
    # may still be on its way under a temporary name.
    deadline = time.time() + 20
    while list(tmp_path.glob("*.crdownload")) and time.time() < deadline:
        time.sleep(0.1)
    svg = ElementTree.parse(tmp_path / "karate.txt.svg").getroot()
    shapes = [e for e in svg.iter() if e.get("class", "").split()[:1] == ["node"]]
    assert len(shapes) == 34
    communities = (tmp_path / "karate.txt_communities.csv").read_text().splitlines()
    found = (karate / "karate.txt_community.txt").read_text().splitlines()
    assert communities[0] == "community,nodes,internal_edges,members" and len(communities) == 1 + len(found)
    nodes = (tmp_path / "karate.txt_nodes.csv").read_text().splitlines()
    assert nodes[0] == "node,degree,communities" and len(nodes) == 35
    assert nodes[34].startswith("33,17,")
    no_errors_and_nothing_fetched(browser)


def test_a_network_of_some_thousand_nodes_with_a_truth(browser, tmp_path):
    nodes, edges = planted(tmp_path, groups=40, size=100, inside=0.05, outside_edges=800, seed=3)
    (tmp_path / "run.par").write_text("0\n5\n0.8\n0.2\n10\n1\n")
    run(BUILD / "varnok", "-q", "--seed", "2", "--history", "h.csv", "net.txt", "run.par", cwd=tmp_path)
    run(BUILD / "varnok-tools", "report", "net.txt", "net.txt_community.txt", "--truth", "net.truth",
        "--history", "h.csv", "-o", "page.html", cwd=tmp_path)
    started = time.time()
    open_page(browser, tmp_path / "page.html")
    opened = time.time() - started
    no_errors_and_nothing_fetched(browser)
    communities = (tmp_path / "net.txt_community.txt").read_text().splitlines()
    assert count(browser, "#nodes > .node") == nodes
    assert count(browser, "#edges > .edge") == edges
    assert count(browser, "#communities tbody tr") == min(50, len(communities))  # a page at a time
    assert count(browser, "#history-chart circle.best-point") == 6
    # Above 500 nodes the page opens on the community map, a disc each;
    # a disc opens its community in the drawing, and the map is a click away.
    assert browser.find_element(By.ID, "map").is_displayed()
    assert not browser.find_element(By.ID, "nodes").is_displayed()
    assert count(browser, "#map circle.disc") == len(communities)
    # Past the 24 hand-picked colours, hues repeat: those communities get an outline.
    outlines = browser.execute_script(
        "return Array.from(document.querySelectorAll('#map circle.disc'))"
        ".map(d => [Number(d.dataset.community), d.getAttribute('stroke')])")
    assert all((stroke == "#333") == (k >= 24) for k, stroke in outlines)
    sizes = [len([v for v in line.split("\t") if v]) for line in communities]
    largest = max(range(len(communities)), key=lambda k: (sizes[k], -k))
    browser.execute_script(
        f"document.querySelector(\"#map circle.disc[data-community='{largest}']\")"
        ".dispatchEvent(new MouseEvent('click', {bubbles: true}))")
    assert browser.find_element(By.ID, "nodes").is_displayed()
    assert count(browser, "#nodes > .node.hl") == sizes[largest]
    # An opened community shows its members' names.
    members = {v for v in communities[largest].split("\t") if v}
    named = {e.text for e in browser.find_elements(By.CSS_SELECTOR, "#names text.member")}
    assert named == members
    browser.save_screenshot(str(SHOTS / "thousands-community.png"))
    browser.find_element(By.ID, "show-map").click()
    assert browser.find_element(By.ID, "map").is_displayed()
    browser.save_screenshot(str(SHOTS / "thousands-map.png"))
    browser.find_element(By.CSS_SELECTOR, "#communities th[data-key='f1']").click()
    f1 = [float(row.find_elements(By.TAG_NAME, "td")[5].text)
          for row in browser.find_elements(By.CSS_SELECTOR, "#communities tbody tr")]
    assert f1 == sorted(f1, reverse=True)
    browser.save_screenshot(str(SHOTS / "thousands.png"))
    print(f"{nodes} nodes, {edges} edges: page of {(tmp_path / 'page.html').stat().st_size} bytes open in {opened:.1f} s")


def test_a_network_of_a_hundred_thousand_nodes_opens_and_responds(browser, tmp_path):
    nodes, edges = planted(tmp_path, groups=1000, size=100, inside=0.03, outside_edges=20000, seed=5)
    # The known communities stand in for found ones: no search needed here.
    run(BUILD / "varnok-tools", "report", "net.txt", "net.truth", "--truth", "net.truth", "-o", "page.html",
        cwd=tmp_path)
    size = (tmp_path / "page.html").stat().st_size
    started = time.time()
    open_page(browser, tmp_path / "page.html", timeout=120)
    opened = time.time() - started
    no_errors_and_nothing_fetched(browser)
    drawn = count(browser, "#nodes > .node")
    assert 0 < drawn <= 5000
    assert "largest communities" in browser.find_element(By.ID, "drawn-note").text
    assert count(browser, "#communities tbody tr") == 50
    # It responds: the next page of the table comes (how soon is printed, not
    # asserted: the machine may be busy).
    started = time.time()
    browser.find_element(By.CSS_SELECTOR, "#pager button:nth-of-type(2)").click()
    assert "communities 51–100 of 1000" in browser.find_element(By.ID, "pager").text
    turned = time.time() - started
    browser.save_screenshot(str(SHOTS / "hundred-thousand.png"))
    print(f"{nodes} nodes, {edges} edges: page of {size} bytes, open in {opened:.1f} s, {drawn} nodes drawn, "
          f"next table page in {turned:.2f} s")


def test_loose_report_and_history_values_never_break_the_page(browser, karate, tmp_path):
    """Figures that are no numbers stay out of the data; names in broken
    UTF-8 show as replacement characters; the page still draws and charts."""
    report = (karate / "karate.txt_VARNOK_result.txt").read_text()
    report = report.replace("the used time: ", "the used time: 1.2.3 #", 1)
    report = report.replace("the evaluation value is", "the evaluation value is -nan: was", 1)
    report = report.replace("q value is", "q value is - ", 1)
    (tmp_path / "loose.report").write_text(report)
    rows = [line for line in (karate / "history.csv").read_text().splitlines()]
    data = [line for line in rows if line[:1].isdigit()]
    bad = ["61,nan,0,0,1,1", "62,inf,0,0,1,1", "63,1e999,0,0,1,1", "64,0.5,0.4,0.4,x,1", "65,0.5"]
    (tmp_path / "loose.csv").write_text("\n".join(rows + bad) + "\n")
    labels = b"".join(b"%d\tname\xff\xc3%d\n" % (v, v) for v in range(34))
    (tmp_path / "loose.labels").write_bytes(labels)
    run(BUILD / "varnok-tools", "report", karate / "karate.txt", karate / "karate.txt_community.txt",
        "--report", "loose.report", "--history", "loose.csv", "--labels", "loose.labels", "-o", "loose.html",
        cwd=tmp_path)
    open_page(browser, tmp_path / "loose.html")
    no_errors_and_nothing_fetched(browser)
    assert count(browser, "#nodes > .node") == 34
    # Every good row is charted, none of the bad ones.
    assert count(browser, "#history-chart circle.best-point") == len(data)
    facts = browser.find_element(By.ID, "facts").text
    assert "nan" not in facts.lower() and "1.2.3" not in facts
    names = browser.execute_script("return JSON.parse(document.getElementById('run-data').textContent).names")
    assert names[5] == "name\ufffd\ufffd5"


def test_a_long_historys_ticks_stay_inside_the_chart(browser, karate, tmp_path):
    """A million generations: the last tick (10⁶, once 1000000 cut off at the
    right edge) is drawn whole inside the chart, as every other one."""
    rows = [line for line in (karate / "history.csv").read_text().splitlines() if not line[:1].isdigit()]
    rows += [f"{g},{0.1 + g * 1e-7},0.05,0.07,{100 + g},0,1" for g in (0, 1, 10, 1000, 54321, 1000000)]
    (tmp_path / "long.csv").write_text("\n".join(rows) + "\n")
    run(BUILD / "varnok-tools", "report", karate / "karate.txt", karate / "karate.txt_community.txt",
        "--history", "long.csv", "-o", "long.html", cwd=tmp_path)
    open_page(browser, tmp_path / "long.html")
    no_errors_and_nothing_fetched(browser)
    ticks = browser.execute_script("""
        const svg = document.getElementById('history-chart');
        return Array.from(svg.querySelectorAll('text.tick'), t => {
          const box = t.getBBox();
          return [t.textContent, box.x >= 0 && box.x + box.width <= Number(svg.getAttribute('width'))];
        });""")
    assert [text for text, _ in ticks] == ["0", "1", "10", "100", "1000", "10⁴", "10⁵", "10⁶"]
    assert all(inside for _, inside in ticks), ticks


def test_a_consensus_page_shows_each_communitys_share(browser, tmp_path):
    for name in ("karate.txt", "karate.truth"):
        (tmp_path / name).write_bytes((ROOT / "examples" / name).read_bytes())
    (tmp_path / "run.par").write_text("0\n60\n0.8\n0.2\n20\n1\n")
    runs = subprocess.run([str(BUILD / "varnok"), "-q", "--runs", "6", "--seed", "3", "karate.txt", "run.par"],
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    agreement = re.search(r"the runs agree at a median ONMI of ([0-9.]+)", runs.stderr).group(1)
    run(BUILD / "varnok-tools", "report", "karate.txt", "karate.txt_consensus.txt", "--consensus",
        "karate.txt_consensus_table.tsv", "--node-shares", "karate.txt_consensus_nodes.tsv", "--runs-folder",
        "karate.txt_runs", "-o", "consensus.html", cwd=tmp_path)
    rows = (tmp_path / "karate.txt_consensus_table.tsv").read_text().splitlines()[1:]
    shares = [float(row.split("\t")[3]) for row in rows]
    open_page(browser, tmp_path / "consensus.html")
    no_errors_and_nothing_fetched(browser)
    header = [cell.text for cell in browser.find_elements(By.CSS_SELECTOR, "#communities th")]
    assert "share of runs" in header
    column = header.index("share of runs")
    shown = [float(row.find_elements(By.CSS_SELECTOR, "td")[column].text)
             for row in browser.find_elements(By.CSS_SELECTOR, "#communities tbody tr")]
    assert shown == [round(share, 2) for share in shares]
    facts = browser.find_element(By.ID, "facts").text
    assert "the consensus of 6 runs" in facts
    # The runs' agreement, as varnok's own summary line gave it.
    assert f"the 6 runs agree at a median ONMI of {agreement}" in facts
    # Each node's share in each of its communities, as the node table gives it.
    node_rows = [row.split("\t") for row in
                 (tmp_path / "karate.txt_consensus_nodes.tsv").read_text().splitlines()[1:]]
    shares_of = {}
    for node, community, share in node_rows:
        if community != "-":
            shares_of.setdefault(node, []).append(f"{int(community) + 1} ({round(100 * float(share))} %)")
    for row in browser.find_elements(By.CSS_SELECTOR, "#nodes-table tbody tr"):
        cells = [cell.text for cell in row.find_elements(By.CSS_SELECTOR, "td")]
        assert cells[3] == (", ".join(shares_of[cells[0]]) if cells[0] in shares_of else "–"), cells
    SHOTS.mkdir(parents=True, exist_ok=True)
    browser.save_screenshot(str(SHOTS / "karate-consensus.png"))
    legend = browser.find_element(By.ID, "legend").text
    assert f"found by {round(100 * shares[0])} % of the runs" in legend
    # A community found by fewer runs is drawn fainter.
    opacities = browser.execute_script(
        "return Array.from(document.querySelectorAll('#nodes > circle.node')).map(c => c.getAttribute('fill-opacity'))")
    assert max(float(o) for o in opacities) <= 1.0
    if min(shares) < 1.0:
        assert min(float(o) for o in opacities) < 1.0
