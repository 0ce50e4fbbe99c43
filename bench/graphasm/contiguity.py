#!/usr/bin/env python3
"""Where an assembly's contigs end on its reference, and why.

Places every contig of at least <min> bases on the reference by its k-mers that occur once in the
reference (the diagonal most of them agree on), then walks each reference sequence from contig to
contig and classifies the junction between two neighbours:

- "repeat spanned": the bases between the two contigs (with K on each side) are all k-mers that
  occur more than once in the reference, and that repeat is short enough for a fragment to hold it
  with at least one unique base on each side (repeat + 2 <= fragment): paired reads can tell which
  copy goes where;
- "repeat longer than the fragment": the same, but no read pair can reach over it;
- "scaffold gap": a junction that a scaffold of the assembly (scaffolds.fasta beside the contigs,
  when given) bridges with a run of N (checked first);
- "unique, in contigs under <min>": some k-mers between the two occur once in the reference, and
  every one of them is in a contig under <min> bases (sequence of one place that the repeat
  resolution left out of the long contigs);
- "unique, missing": the same, but some of those unique k-mers are in no contig at all (a real edge
  lost: coverage cut-off, tip or bulge removal);
- "unique, adjacent": the two contigs meet on unique sequence (the graph branches there).
The last junction of a circular sequence wraps to its first contig; a sequence held by one contig
end to end is "whole". Also counts, per reference sequence, the k-mers that no contig holds (their
runs of exactly K are single-base variants of repeat copies folded onto another copy).

With --short, every contig under <min> bases is also classified: on the reference (exactly, either
strand); held by a contig of at least <min> bases (exactly, or ungapped within 5 mismatches); its
coverage against the length-weighted median (read from the NODE_..._cov_X names); with --graph (the
GFA of the last K) and --paths (contigs.paths), where its edges sit (a tip, an isolated edge, one
branch of a bulge, or between branching vertices); and with --dumps (the path_extend folder of the
last K, written when GASM_PATH_DEBUG_DIR is set), the last stage of repeat resolution at which its
edge was still inside a longer path: cut out by the first overlap removal (right after growth), cut
out by the second one (after loop traversal), grown alone, or in no grown path (an edge that only
the overlap removal's pass over uncovered edges gives a path).

Usage: contiguity.py <reference.fasta[.gz]> <contigs.fasta> [--scaffolds FILE] [-k 55]
                     [--min 500] [--fragment 350] [--circular] [-v]
                     [--short [--graph GFA --paths FILE] [--dumps DIR]]
Deterministic; needs only the standard library (the k-mer tables hold about 60 bytes a base).
"""
import argparse
import collections
import gzip

COMP = str.maketrans("ACGTN", "TGCAN")


def rc(s):
    return s.translate(COMP)[::-1]


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    records, name, parts = [], None, []
    with opener(path, "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    records.append((name, "".join(parts).upper()))
                name, parts = line[1:].split()[0] if len(line) > 1 else "", []
            else:
                parts.append(line)
    if name is not None:
        records.append((name, "".join(parts).upper()))
    return records


def canon(k):
    r = rc(k)
    return k if k < r else r


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("reference")
    ap.add_argument("contigs")
    ap.add_argument("--scaffolds")
    ap.add_argument("-k", type=int, default=55)
    ap.add_argument("--min", type=int, default=500)
    ap.add_argument("--fragment", type=int, default=350)
    ap.add_argument("--circular", action="store_true", help="every reference sequence is circular")
    ap.add_argument("-v", action="store_true", help="print every junction")
    ap.add_argument("--short", action="store_true", help="classify the contigs under --min")
    ap.add_argument("--graph", help="GFA of the last K (with --short)")
    ap.add_argument("--paths", help="contigs.paths (with --short and --graph)")
    ap.add_argument("--dumps", help="path_extend folder of the last K (with --short and --paths)")
    a = ap.parse_args()
    K = a.k

    ref = read_fasta(a.reference)
    mult = collections.Counter()
    where = {}  # oriented k-mer -> (sequence, position, strand) of a k-mer seen once
    for ri, (_, s) in enumerate(ref):
        for i in range(len(s) - K + 1):
            k = s[i:i + K]
            mult[canon(k)] += 1
            where[k] = (ri, i, 1)
            where[rc(k)] = (ri, i, -1)
    prof = [[mult[canon(s[i:i + K])] for i in range(len(s) - K + 1)] for _, s in ref]

    contigs = read_fasta(a.contigs)
    placed = []  # (sequence, start, end, name)
    unplaced = 0
    for name, s in contigs:
        if len(s) < a.min:
            continue
        votes = collections.Counter()
        for i in range(len(s) - K + 1):
            k = s[i:i + K]
            hit = where.get(k)
            if hit is None or mult[canon(k)] != 1:
                continue
            ri, p, st = hit
            votes[(ri, st, p - i if st == 1 else p + i)] += 1
        if not votes:
            unplaced += 1
            continue
        (ri, st, d), _ = votes.most_common(1)[0]
        start = d if st == 1 else d + K - len(s)
        placed.append((ri, start, start + len(s), name))

    scaffold_of = {}
    if a.scaffolds:
        for si, (_, s) in enumerate(read_fasta(a.scaffolds)):
            if "N" not in s:
                continue
            for i in range(0, len(s) - K + 1):
                k = s[i:i + K]
                if "N" not in k:
                    scaffold_of.setdefault(canon(k), si)

    def scaffold(name):
        s = next(seq for n, seq in contigs if n == name)
        ends = {scaffold_of.get(canon(s[:K])), scaffold_of.get(canon(s[-K:]))}
        return ends.pop() if len(ends) == 1 else None

    held = set()
    for _, s in contigs:
        for i in range(len(s) - K + 1):
            held.add(canon(s[i:i + K]))

    classes = collections.Counter()
    for ri, (rname, s) in enumerate(ref):
        L, pr = len(s), prof[ri]
        m = len(pr)
        on = sorted(p for p in placed if p[0] == ri)
        if not on:
            continue
        if len(on) == 1 and on[0][2] - on[0][1] >= L - 1:
            classes["whole"] += 1
            continue
        last = len(on) if a.circular else len(on) - 1
        for j in range(last):
            _, a1, b1, n1 = on[j]
            if j + 1 < len(on):
                _, a2, b2, n2 = on[j + 1]
            else:
                _, a2, b2, n2 = on[0]
                a2, b2 = a2 + L, b2 + L
            gap = a2 - b1
            lo, hi = b1 - K, max(a2, b1 - K + 1)
            multi = all(pr[i % m] > 1 for i in range(lo, hi))
            repeat = 0
            if a.scaffolds and scaffold(n1) is not None and scaffold(n1) == scaffold(n2):
                cls = "scaffold gap"
            elif gap > 2 - K and not multi:
                # Unique k-mers lie between the two: sequence of one place that no long contig holds.
                unique = [canon(s[i % m:i % m + K]) for i in range(lo, hi) if pr[i % m] == 1]
                cls = ("unique, in contigs under %d" % a.min if all(u in held for u in unique)
                       else "unique, missing")
            elif multi:
                left, right = lo, hi
                while left > lo - 50000 and pr[left % m] > 1:
                    left -= 1
                while right < hi + 50000 and pr[right % m] > 1:
                    right += 1
                repeat = right - left - 1 + K
                cls = "repeat spanned" if repeat + 2 <= a.fragment else "repeat longer than the fragment"
            else:
                cls = "unique, adjacent"
            classes[cls] += 1
            if a.v:
                # The unique k-mers between (and how many a contig holds), and the longest run of
                # repeated k-mers there: the stretch a pair would have to reach over.
                uniq = [canon(s[i % m:i % m + K]) for i in range(lo, hi) if pr[i % m] == 1]
                run = longest = 0
                for i in range(lo, hi):
                    run = run + 1 if pr[i % m] > 1 else 0
                    longest = max(longest, run)
                print("%s %d-%d %s | %s %d-%d | between %d | repeat %d | %s | unique k-mers %d, held %d,"
                      " longest repeated run %d bases" %
                      (rname, a1, b1, n1, n2, a2, b2, gap, repeat, cls, len(uniq),
                       sum(1 for u in uniq if u in held), longest + K - 1 if longest else 0))
    print("contigs >= %d: %d placed, %d of repeat copies only" % (a.min, len(placed), unplaced))
    for cls, n in sorted(classes.items()):
        print("  %-32s %d" % (cls, n))

    for rname, s in ref:
        absent = [canon(s[i:i + K]) not in held for i in range(len(s) - K + 1)]
        runs, start = [], None
        for i, x in enumerate(absent + [False]):
            if x and start is None:
                start = i
            elif not x and start is not None:
                runs.append(i - start)
                start = None
        print("%s: %d of %d k-mers in no contig, in %d runs (%d of exactly K, longest %d)" %
              (rname, sum(absent), len(absent), len(runs), sum(1 for r in runs if r == K), max(runs, default=0)))

    if a.short:
        short_contigs(a, ref, contigs)


def contig_paths(path):
    # NODE name -> its oriented edges ("12+"); the primed conjugate records are skipped.
    paths, name = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("NODE"):
                name = None if line.endswith("'") else line
                if name:
                    paths[name] = []
            elif line and name:
                paths[name] += [e for e in line.rstrip(";").split(",") if e]
    return paths


def graph_links(path):
    # Oriented segment -> its successors and predecessors, each link added with its reverse.
    flip = lambda x: x[:-1] + ("-" if x[-1] == "+" else "+")
    succ, pred = collections.defaultdict(set), collections.defaultdict(set)
    with open(path) as f:
        for line in f:
            r = line.rstrip("\n").split("\t")
            if r[0] == "L":
                u, v = r[1] + r[2], r[3] + r[4]
                for x, y in ((u, v), (flip(v), flip(u))):
                    succ[x].add(y)
                    pred[y].add(x)
    return succ, pred


def place(e, succ, pred):
    ins, outs = pred[e], succ[e]
    if not ins and not outs:
        return "isolated"
    if not ins or not outs:
        return "tip"
    # One branch of a bulge: another edge leaves the same predecessors and reaches the same successors.
    for p in ins:
        if any(x != e and pred[x] == ins and succ[x] == outs for x in succ[p]):
            return "bulge branch"
    return "between branchings"


def dump_paths(path):
    # Path id -> its edge ids, from a path dump (.dat).
    paths, p = {}, None
    with open(path) as f:
        for line in f:
            if line.startswith("Path"):
                p = int(line.split()[1])
                paths[p] = []
            elif line[:1].isdigit():
                paths[p].append(int(line.split(", ")[1].split()[0]))
    return paths


def short_contigs(a, ref, contigs):
    """Classifies the contigs under --min (see the module's text)."""
    wrap = 2000 if a.circular else 0
    text = "#".join(s + s[:wrap] for _, s in ref)
    text += "#" + rc(text)
    long_ones = [s for _, s in contigs if len(s) >= a.min]
    seed = 21

    def held(s):
        if any(s in b or rc(s) in b for b in long_ones):
            return "exactly"
        best = None
        for q in (s, rc(s)):
            for b in long_ones:
                for i in range(0, len(q) - seed + 1, 10):
                    j = b.find(q[i:i + seed])
                    while j >= 0:
                        o = j - i
                        if 0 <= o and o + len(q) <= len(b):
                            mm = sum(1 for x, y in zip(q, b[o:o + len(q)]) if x != y)
                            best = mm if best is None else min(best, mm)
                        j = b.find(q[i:i + seed], j + 1)
        return "within %d mismatches" % best if best is not None and best <= 5 else "no"

    def coverage(name):
        try:
            return float(name.rsplit("_", 1)[1])
        except (IndexError, ValueError):
            return None

    weighted = sorted((c, len(s)) for c, s in ((coverage(n), s) for n, s in contigs) if c is not None)
    median, acc = None, 0
    for c, n in weighted:
        acc += n
        if 2 * acc >= sum(n for _, n in weighted):
            median = c
            break

    paths = contig_paths(a.paths) if a.paths else {}
    succ, pred = graph_links(a.graph) if a.graph else ({}, {})
    stage_of = None
    if a.dumps and paths:
        conj = {}
        with open(a.dumps + "/conjugate_edge_pairs_dump.info") as f:
            for line in f:
                x = line.split()
                if len(x) >= 2:
                    conj[int(x[0])], conj[int(x[1])] = int(x[1]), int(x[0])
        longest = collections.defaultdict(int)  # (stage, canonical edge) -> edges of the longest path on it
        for st in ("raw_paths", "loop_traveresed"):
            for es in dump_paths(a.dumps + "/" + st + ".dat").values():
                for e in es:
                    c = min(e, conj.get(e, e))
                    longest[(st, c)] = max(longest[(st, c)], len(es))

        def stage(edges):
            ids = [int(e[:-1]) for e in edges]
            ids = [min(e, conj.get(e, e)) for e in ids]
            if len(ids) > 1:
                return "a path of %d edges" % len(ids)
            if longest[("loop_traveresed", ids[0])] > 1:
                return "cut out by the second overlap removal"
            if longest[("raw_paths", ids[0])] > 1:
                return "cut out by the first overlap removal"
            return "grown alone" if longest[("raw_paths", ids[0])] else "in no grown path"

        stage_of = stage

    classes = collections.Counter()
    print("contigs under %d: length-weighted median coverage %s" % (a.min, "%.1f" % median if median else "?"))
    for name, s in contigs:
        if len(s) >= a.min:
            continue
        cov = coverage(name)
        ratio = "%.2f" % (cov / median) if cov is not None and median else "?"
        on = "on the reference" if s in text else "not on the reference"
        h = held(s)
        edges = paths.get(name, [])
        where = ",".join(sorted({place(e, succ, pred) for e in edges})) if a.graph and edges else "?"
        st = stage_of(edges) if stage_of is not None and edges else "?"
        held_by = {"no": "held by no long contig", "exactly": "held exactly by a long contig"}.get(
            h, "held by a long contig within 1-5 mismatches")
        classes[(on, held_by, where, st)] += 1
        if a.v:
            print("  %s: %d bases, coverage %s x median, %s, held %s, %s, %s" % (name, len(s), ratio, on, h, where, st))
    for k, n in sorted(classes.items(), key=lambda x: (-x[1], x[0])):
        print("  %4d  %s" % (n, " | ".join(k)))
    if median:
        ratios = [coverage(n) / median for n, s in contigs if len(s) < a.min and coverage(n) is not None]
        print("  coverage against the median: %d under 0.5, %d from 0.5 to 1.5, %d above 1.5 (lowest %.2f)" %
              (sum(r < 0.5 for r in ratios), sum(0.5 <= r <= 1.5 for r in ratios), sum(r > 1.5 for r in ratios),
               min(ratios, default=0)))


if __name__ == "__main__":
    main()
