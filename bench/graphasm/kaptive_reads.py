#!/usr/bin/env python3
"""Paired reads simulated from a real ~5 Mb Klebsiella assembly (the kaptive examples shipped in
Debian): 2 x 150 bases, 350-base fragments, 50x, 0.5 % substitutions per base, both strands.
Writes <out>/genome.fasta (the contigs joined by 100 N, one record), <out>/reads_1.fq.gz and
<out>/reads_2.fq.gz. Deterministic (fixed seed). Another genome can be given: the S. aureus
chromosomes of the ragout examples (data/ragout/.../S.Aureus/references/N315.fasta.gz and
JKD6008.fasta.gz, 2.8 and 2.9 Mb) are the contiguity sets of README.md.

Usage: kaptive_reads.py <out folder> [assembly.fasta.gz]"""
import gzip
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kaptive_genome  # noqa: E402

out = sys.argv[1]
source = sys.argv[2] if len(sys.argv) > 2 else kaptive_genome.DEFAULT
os.makedirs(out, exist_ok=True)
contigs = kaptive_genome.contigs(source)
with open(os.path.join(out, "genome.fasta"), "w") as g:
    g.write(">genome\n")
    joined = ("N" * 100).join(contigs)
    for i in range(0, len(joined), 80):
        g.write(joined[i:i + 80] + "\n")

rng = random.Random(69)
comp = str.maketrans("ACGT", "TGCA")
rc = lambda s: s.translate(comp)[::-1]
read_len, frag_len, depth, rate = 150, 350, 50, 0.005


def noisy(s):
    return "".join(kaptive_genome.substituted(s, rng, rate))


q = "I" * read_len
weights = [max(0, len(c) - frag_len) for c in contigs]
total = sum(len(c) for c in contigs)
pairs = total * depth // (2 * read_len)
with gzip.open(os.path.join(out, "reads_1.fq.gz"), "wt", compresslevel=1) as f1, \
        gzip.open(os.path.join(out, "reads_2.fq.gz"), "wt", compresslevel=1) as f2:
    chosen = rng.choices(range(len(contigs)), weights=weights, k=pairs)
    for i, ci in enumerate(chosen):
        c = contigs[ci]
        p = rng.randrange(len(c) - frag_len)
        frag = c[p:p + frag_len]
        if rng.random() < 0.5:
            frag = rc(frag)
        f1.write("@r%d/1\n%s\n+\n%s\n" % (i, noisy(frag[:read_len]), q))
        f2.write("@r%d/2\n%s\n+\n%s\n" % (i, noisy(rc(frag[-read_len:])), q))
print("genome=%d contigs=%d pairs=%d" % (total, len(contigs), pairs))
