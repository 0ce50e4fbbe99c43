"""What the read simulators of the benchmarks share: the kaptive examples' assembly shipped in
Debian (data/kaptive, set up by scripts/install-deps), its contigs, and substitutions at a per-base
rate."""
import gzip
import os

DEFAULT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "kaptive", "usr", "share", "doc",
                       "kaptive", "examples", "exact_match.fasta.gz")


def contigs(source):
    """The records of a gzipped FASTA, upper-cased, in file order."""
    found, cur = [], None
    with gzip.open(source, "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                cur = []
                found.append(cur)
            elif cur is not None:
                cur.append(line.upper())
    return ["".join(c) for c in found]


OTHERS = {b: [c for c in "ACGT" if c != b] for b in "ACGT"}


def substituted(s, rng, rate):
    """`s` with substitutions at `rate` per base (as a list, for further changes): positions at
    geometric gaps give a per-base rate without a draw per base."""
    s = list(s)
    p = int(rng.expovariate(rate))
    while p < len(s):
        if s[p] in OTHERS:
            s[p] = rng.choice(OTHERS[s[p]])
        p += 1 + int(rng.expovariate(rate))
    return s
