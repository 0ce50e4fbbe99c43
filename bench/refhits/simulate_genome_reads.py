#!/usr/bin/env python3
"""Read pairs simulated from a whole genome (every record of a FASTA, plasmids included).

usage: simulate_genome_reads.py GENOME.fasta OUT_PREFIX PAIRS
Writes OUT_PREFIX_1.fq and OUT_PREFIX_2.fq: PAIRS pairs of 150-base reads, inserts near 400,
1 % substitutions, each pair from a record drawn by its length, either strand. Deterministic.
"""
import random
import sys


def fasta(path):
    records, seq = [], None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            seq = []
            records.append(seq)
        elif seq is not None:
            seq.append(line.upper())
    return ["".join(s) for s in records]


def main():
    genome, out, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rng = random.Random(215)
    records = [s for s in fasta(genome) if len(s) > 1000]
    weights = [len(s) for s in records]
    comp = str.maketrans("ACGTN", "TGCAN")
    others = {b: [c for c in "ACGT" if c != b] for b in "ACGT"}

    def errors(s):
        s = list(s)
        p = int(rng.expovariate(0.01))
        while p < len(s):
            if s[p] in others:
                s[p] = rng.choice(others[s[p]])
            p += 1 + int(rng.expovariate(0.01))
        return "".join(s)

    length = 150
    q = "I" * length
    with open(out + "_1.fq", "w") as a, open(out + "_2.fq", "w") as b:
        for k in range(pairs):
            seq = rng.choices(records, weights)[0]
            insert = max(length, int(rng.gauss(400, 40)))
            at = rng.randint(0, len(seq) - insert)
            frag = seq[at:at + insert]
            if rng.random() < 0.5:
                frag = frag.translate(comp)[::-1]
            mate = frag.translate(comp)[::-1]
            a.write(f"@g{k}/1\n{errors(frag[:length])}\n+\n{q}\n")
            b.write(f"@g{k}/2\n{errors(mate[:length])}\n+\n{q}\n")


if __name__ == "__main__":
    main()
