#!/usr/bin/env python3
"""The CPU seconds of the read mappings and of the edge-index builds of a graphasm run, from a
sampling profile.

Record and print:
  perf record -F 499 -o perf.data -- graphasm-driver ...        (-g or not)
  perf script -i perf.data -F tid,time,ip,sym | mapping_phases.py [--hz 499] [--top 0]

The run is cut into steps of --pas seconds; a step belongs to a mapping when most of its samples
are the mapper's and the index lookups' leaf functions (at least 30 % the mapper's own), to an
index build when most are the canonical build's. Steps of one kind at most three apart make one
phase; each phase is printed with its seconds from the first sample, its wall and its CPU seconds
(samples / --hz), and with --top N its N leaf functions most sampled. In a run with the gap
closers the mapping phases are, in order, the early gap closer at K=55, the late one at K=55, the
early and late ones at K=77 and mismatch correction; the builds, those of the same stages (the
K=55 late one is under half a CPU second) after pass 2's."""
import argparse
import collections
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--hz", type=float, default=499.0, help="the sampling frequency of the record")
parser.add_argument("--pas", type=float, default=0.2, help="seconds per step")
parser.add_argument("--top", type=int, default=0, help="leaf functions printed per phase")
args = parser.parse_args()

MAPPING = ("BasicSequenceMapper", "Canonique::get_brins", "Canonique::jusqua_trouvee", "Canonique::peut_contenir",
           "Canonique::verifier", "Canonique::reponse", "EdgeIndex::get_brins", "CarteTips::tip_de", "FiltreDeCarte",
           "lectures_binaires::Lecteur::record", "LecteurPaires::suivante")
BUILD = ("paired_info::canonique::", "Canonique::marquer_bloc", "Canonique::hachage_filtre",
         "ConstructeurHachageParfait")
HASH = ("HachageParfait::place", "HachageParfait::lot")


def kind(sym):
    if any(m in sym for m in MAPPING):
        return "mapping"
    if any(b in sym for b in BUILD):
        return "build"
    return "hash" if any(h in sym for h in HASH) else "other"


steps = collections.defaultdict(collections.Counter)
leaves = collections.defaultdict(collections.Counter)
for line in sys.stdin:
    fields = line.split(None, 3)
    if len(fields) < 4:
        continue
    try:
        t = float(fields[1].rstrip(":"))
    except ValueError:
        continue
    sym = fields[3].strip().split("(")[0].replace("orvan::graphasm::", "")
    s = int(t / args.pas)
    steps[s][kind(sym)] += 1
    leaves[s][sym[:90]] += 1
if not steps:
    sys.exit("no samples")
first = min(steps)
for k in ("build", "mapping"):
    phases = []
    for s in sorted(steps):
        c = steps[s]
        n = sum(c.values())
        lead = c[k] + (c["hash"] if k == "mapping" else 0)
        if lead > 0.5 * n and c[k] > 0.3 * n:
            if phases and s - phases[-1][1] <= 3:
                phases[-1][1] = s
            else:
                phases.append([s, s])
    for a, b in phases:
        n = sum(sum(steps[s].values()) for s in range(a, b + 1))
        if n / args.hz < 0.5:
            continue
        print(f"{k:8s} t+{(a - first) * args.pas:6.1f} s: {(b - a + 1) * args.pas:5.1f} s wall, {n / args.hz:6.2f} CPU-s")
        if args.top:
            c = collections.Counter()
            for s in range(a, b + 1):
                c.update(leaves[s])
            for sym, v in c.most_common(args.top):
                print(f"           {100 * v / n:5.1f} % {sym}")
