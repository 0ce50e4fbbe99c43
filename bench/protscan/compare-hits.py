#!/usr/bin/env python3
"""Compares two tabular protscan reports of the same job: every (query, target) pair the first
reports at e <= 1e-5 is looked up in the second. Prints the pairs found with the same line, lost
and changed, the pairs pushed past the 25 alignments of their query by 25 at least as good (not
counted as lost), and the queries with a hit at e <= 1e-5 in the second report only.
Usage: compare-hits.py BEFORE.tsv AFTER.tsv"""
import sys
from collections import defaultdict

LIMIT = 1e-5
MAX_ALIGNMENTS = 25


def load(path):
    rows = defaultdict(list)
    with open(path) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            rows[cols[0]].append(cols)
    return rows


def main():
    before, after = load(sys.argv[1]), load(sys.argv[2])
    same = lost = changed = pushed = 0
    for query, rows in before.items():
        now = after.get(query, [])
        by_target = {}
        for r in now:
            by_target.setdefault(r[1], r)
        for r in rows:
            if float(r[10]) > LIMIT:
                continue
            n = by_target.get(r[1])
            if n is None:
                better = sum(1 for x in now if float(x[10]) <= float(r[10]))
                if len(now) >= MAX_ALIGNMENTS and better >= MAX_ALIGNMENTS:
                    pushed += 1
                else:
                    lost += 1
                    print("lost", "\t".join(r), file=sys.stderr)
            elif n != r:
                changed += 1
                print("changed", "\t".join(r), "->", "\t".join(n), file=sys.stderr)
            else:
                same += 1
    def has_hit(rows):
        return any(float(r[10]) <= LIMIT for r in rows)
    gained = sum(1 for q, rows in after.items() if has_hit(rows) and not has_hit(before.get(q, [])))
    print(f"same {same} lost {lost} changed {changed} pushed past {MAX_ALIGNMENTS} {pushed} queries gained {gained}")


if __name__ == "__main__":
    main()
