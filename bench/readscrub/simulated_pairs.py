#!/usr/bin/env python3
"""Paired reads of 2 x 150 bases simulated from a real ~5 Mb Klebsiella assembly (the kaptive
examples shipped in Debian), with adapters read through: 35 % of the fragments (or the share
given) are shorter than a read (40 to 149 bases), the others 150 to 600. Past a short fragment a
read goes on into its adapter (its own for read 1 and for read 2), an 8-base index and then
random bases, as a sequencer reads them. 0.5 % substitutions per base, a few N, qualities
falling towards the ends. Deterministic (fixed seed).

Usage: simulated_pairs.py <pairs> <out folder> [assembly.fasta.gz] [share of short inserts, 0.35]
Writes <out>/r1.fq.gz and <out>/r2.fq.gz (gzip level 1)."""
import gzip
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kaptive_genome  # noqa: E402

pairs = int(sys.argv[1])
out = sys.argv[2]
source = sys.argv[3] if len(sys.argv) > 3 else kaptive_genome.DEFAULT
short = float(sys.argv[4]) if len(sys.argv) > 4 else 0.35
os.makedirs(out, exist_ok=True)
contigs = [c for c in kaptive_genome.contigs(source) if len(c) > 1000]

rng = random.Random(172)
comp = str.maketrans("ACGTN", "TGCAN")
rc = lambda s: s.translate(comp)[::-1]
read_len, rate = 150, 0.005
ad1 = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA"
ad2 = "AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT"


def noisy(s):
    s = kaptive_genome.substituted(s, rng, rate)
    if rng.random() < 0.02:
        s[rng.randrange(len(s))] = "N"
    return "".join(s)


def quality():
    # High in the middle, lower at the start and falling at the end, with random dips.
    q = []
    for i in range(read_len):
        base = 38 if i < 100 else 38 - (i - 100) // 4
        if i < 3:
            base = 30
        v = base - int(rng.expovariate(0.4))
        q.append(chr(33 + max(2, min(41, v))))
    return "".join(q)


qualities = [quality() for _ in range(256)]
weights = [len(c) for c in contigs]


def tail():
    return "".join(rng.choices("ACGT", k=read_len))


with gzip.open(os.path.join(out, "r1.fq.gz"), "wt", compresslevel=1) as f1, \
        gzip.open(os.path.join(out, "r2.fq.gz"), "wt", compresslevel=1) as f2:
    chosen = rng.choices(range(len(contigs)), weights=weights, k=pairs)
    for i, ci in enumerate(chosen):
        c = contigs[ci]
        size = rng.randint(40, read_len - 1) if rng.random() < short else rng.randint(read_len, 600)
        size = min(size, len(c) - 1)
        p = rng.randrange(len(c) - size)
        frag = c[p:p + size]
        if rng.random() < 0.5:
            frag = rc(frag)
        if size < read_len:
            index = "".join(rng.choices("ACGT", k=8))
            a = (frag + ad1 + "C" + index + tail())[:read_len]
            b = (rc(frag) + ad2 + tail())[:read_len]
        else:
            a = frag[:read_len]
            b = rc(frag[-read_len:])
        f1.write("@sim%d 1\n%s\n+\n%s\n" % (i, noisy(a), rng.choice(qualities)))
        f2.write("@sim%d 2\n%s\n+\n%s\n" % (i, noisy(b), rng.choice(qualities)))
