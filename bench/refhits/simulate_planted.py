#!/usr/bin/env python3
"""Read pairs from the demo reference with four resistance genes planted in it.

usage: simulate_planted.py REFERENCE.fasta RESFINDER_DB_DIR OUT_PREFIX [DEPTH]
Writes OUT_PREFIX_1.fq and OUT_PREFIX_2.fq (150-base reads, inserts near 400, 1 % substitutions)
and prints the planted gene names, one a line.
"""
import random
import sys


def fasta(path):
    records, name, seq = [], None, []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            if name:
                records.append((name, "".join(seq)))
            name, seq = line[1:], []
        else:
            seq.append(line.upper())
    if name:
        records.append((name, "".join(seq)))
    return records


def main():
    reference, db_dir, out = sys.argv[1:4]
    depth = int(sys.argv[4]) if len(sys.argv) > 4 else 30
    random.seed(5)
    genome = "".join(s for _, s in fasta(reference))
    picks = []
    for family in ["beta-lactam", "aminoglycoside", "tetracycline", "sulphonamide"]:
        genes = [g for g in fasta(f"{db_dir}/{family}.fsa") if 700 < len(g[1]) < 1300 and set(g[1]) <= set("ACGT")]
        picks.append(genes[len(genes) // 2])
    step = len(genome) // (len(picks) + 1)
    for i, (_, seq) in reversed(list(enumerate(picks))):
        at = step * (i + 1)
        genome = genome[:at] + seq + genome[at:]
    comp = {"A": "T", "C": "G", "G": "C", "T": "A", "N": "N"}

    def rc(s):
        return "".join(comp.get(c, "N") for c in reversed(s))

    def errors(s):
        s = list(s)
        for i, c in enumerate(s):
            if random.random() < 0.01:
                s[i] = random.choice([b for b in "ACGT" if b != c])
        return "".join(s)

    length = 150
    pairs = len(genome) * depth // (2 * length)
    with open(out + "_1.fq", "w") as a, open(out + "_2.fq", "w") as b:
        for k in range(pairs):
            insert = int(random.gauss(400, 40))
            at = random.randint(0, len(genome) - insert)
            frag = genome[at:at + insert]
            if random.random() < 0.5:
                frag = rc(frag)
            q = "I" * length
            a.write(f"@p{k}/1\n{errors(frag[:length])}\n+\n{q}\n")
            b.write(f"@p{k}/2\n{errors(rc(frag)[:length])}\n+\n{q}\n")
    for name, _ in picks:
        print(name)


if __name__ == "__main__":
    main()
