"""The consensus rule's alternatives, for measuring them against the rule
that varnok-tools consensus applies (which START=matches, no --join, gives
exactly): which community starts a group, and whether groups that no run
has in common and whose members are alike are joined afterwards.

    python3 scripts/consensus_rules.py START JACCARD MIN_SHARE [--join] OUT COVER...

START: "matches" (the community with the most matches in other covers
starts the next group, which takes each other cover's best match) or
"largest" (the largest community left starts it, the same way). Covers are
read as varnok writes communities (a line of TAB-terminated node ids)."""
import sys


def read_cover(path):
    with open(path) as f:
        return [sorted({int(v) for v in line.split()}) for line in f if line.split()]


def jaccard(a, b):
    shared = len(set(a) & set(b))
    return shared / (len(a) + len(b) - shared)


def groups_of(covers, threshold, start):
    # The content order: largest first, then by members, then by cover.
    order = sorted(range(len(covers)), key=lambda k: [(-len(c), c) for c in sorted(covers[k], key=lambda c: (-len(c), c))])
    rank = {k: r for r, k in enumerate(order)}
    pool = sorted(((c, rank[k]) for k in range(len(covers)) for c in covers[k]), key=lambda p: (-len(p[0]), p[0], p[1]))
    holding = {}
    for p, (members, _) in enumerate(pool):
        for v in members:
            holding.setdefault(v, []).append(p)
    matches = [dict() for _ in pool]  # p -> {q: jaccard}
    for p, (members, cover) in enumerate(pool):
        for q in {q for v in members for q in holding[v]}:
            if q > p and pool[q][1] != cover:
                j = jaccard(members, pool[q][0])
                if j >= threshold:
                    matches[p][q] = j
                    matches[q][p] = j
    starts = list(range(len(pool)))
    if start == "matches":
        starts.sort(key=lambda p: -len(matches[p]))
    taken = [False] * len(pool)
    groups = []
    for s in starts:
        if taken[s]:
            continue
        taken[s] = True
        best = {}
        for q, j in matches[s].items():
            if not taken[q]:
                cover = pool[q][1]
                if cover not in best or (-j, q) < (-best[cover][1], best[cover][0]):
                    best[cover] = (q, j)
        for q, _ in best.values():
            taken[q] = True
        groups.append([pool[s]] + [pool[q] for q, _ in best.values()])
    return groups


def members_of(group):
    count = {}
    for members, _ in group:
        for v in members:
            count[v] = count.get(v, 0) + 1
    return sorted(v for v, n in count.items() if 2 * n >= len(group))


def joined(groups, threshold):
    # Groups of no common cover whose members are alike were one community
    # split between two starts: join them, the pairs most alike first, each
    # group once.
    members = [members_of(g) for g in groups]
    covers = [{c for _, c in g} for g in groups]
    holding = {}
    for g, m in enumerate(members):
        for v in m:
            holding.setdefault(v, []).append(g)
    pairs = []
    for a, m in enumerate(members):
        for b in {b for v in m for b in holding[v] if b > a}:
            if not covers[a] & covers[b]:
                j = jaccard(m, members[b])
                if j >= threshold:
                    pairs.append((-j, a, b))
    used = set()
    for _, a, b in sorted(pairs):
        if a not in used and b not in used:
            used.update((a, b))
            groups[a] = groups[a] + groups[b]
            groups[b] = []
    return [g for g in groups if g]


def main():
    start, threshold, min_share = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    rest = sys.argv[4:]
    join = rest[0] == "--join"
    if join:
        rest = rest[1:]
    out, paths = rest[0], rest[1:]
    covers = [read_cover(p) for p in paths]
    groups = groups_of(covers, threshold, start)
    if join:
        groups = joined(groups, threshold)
    kept = [members_of(g) for g in groups if len(g) / len(covers) >= min_share and len(g) >= 2]
    with open(out, "w") as f:
        f.writelines("".join(f"{v}\t" for v in m) + "\n" for m in kept if m)


main()
