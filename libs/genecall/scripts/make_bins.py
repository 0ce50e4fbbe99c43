#!/usr/bin/env python3
"""Builds the fifty built-in metagenomic gene models as a C++ source.

The published training tables give, for each of the fifty models, its organism, domain,
GC content, translation table and whether it uses Shine-Dalgarno motifs, but not the
weights themselves. This script derives the weights from coding sequences supplied on the
command line (FASTA files of complete genes, each from its start codon through its stop):
for every model it takes the gene families whose GC content lies nearest to the model's
and learns from them the hexamer coding table and the start-codon weights. Upstream
weights are a fixed Shine-Dalgarno prior, since gene files carry no upstream bases.

Usage: make_bins.py OUTPUT.cpp TABLES.md GENES.fasta [GENES.fasta ...]
TABLES.md holds the description table of the published training tables.
Run once; the output is checked into the repository.
"""

import math
import re
import sys

# Models that use the mitochondrial/mycoplasma code; all others use table 11.
TABLE4 = {0, 1, 2}
# Models that do not use Shine-Dalgarno motifs.
NON_SD = {1, 2, 3, 4, 7, 8, 11, 12, 14, 15, 21, 22, 26, 29, 31, 34, 35, 42}

ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*"([^"]*)"\s*\|\s*"([AB])"\s*\|\s*([0-9.]+)\s*\|\s*$')


def read_descriptions(path):
    """Rows "| index | "organism" | "domain" | GC % |" of the published training tables."""
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line.strip())
            if m and int(m.group(1)) not in rows:
                rows[int(m.group(1))] = (m.group(2), m.group(3), float(m.group(4)))
    if sorted(rows) != list(range(50)):
        sys.exit(f"{path}: expected the fifty description rows, found {len(rows)}")
    return [rows[i] for i in range(50)]


# Shine-Dalgarno prior by motif index 0..27: longer motifs at 5-10 bases from the start
# weigh most, no motif weighs least.
RBS_PRIOR = [-1.5, -0.5, -0.8, -0.5, -0.3, -0.5, -0.2, 0.0, -0.3, 0.3, 0.2, 0.0, 0.2, 0.4,
             0.6, 1.0, 1.2, 0.4, 0.2, 1.0, 0.6, 0.4, 1.6, 0.5, 1.7, 0.8, 0.6, 2.0]

CODE = {"A": 0, "G": 1, "C": 2, "T": 3}
STOPS = {4: {"TAA", "TAG"}, 11: {"TAA", "TAG", "TGA"}}
STARTS = {"ATG": 0, "GTG": 1, "TTG": 2}
MIN_GENES = 250
MIN_BASES = 250000


def read_fasta(paths):
    name, parts = None, []
    for path in paths:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line.startswith(">"):
                    if name is not None:
                        yield name, "".join(parts).upper()
                    name, parts = line[1:].split()[0], []
                elif line:
                    parts.append(line)
    if name is not None:
        yield name, "".join(parts).upper()


def complete_genes(paths):
    """One complete gene per family (the name up to its first '-', '_' or '(')."""
    seen = set()
    for name, seq in read_fasta(paths):
        family = re.split(r"[-_(]", name)[0]
        if family in seen or len(seq) < 300 or len(seq) % 3 or set(seq) - set("ACGT"):
            continue
        codons = [seq[i:i + 3] for i in range(0, len(seq), 3)]
        if codons[0] not in STARTS or codons[-1] not in STOPS[11]:
            continue
        if any(c in STOPS[11] for c in codons[1:-1]):
            continue
        seen.add(family)
        yield seq


def revcomp(seq):
    return seq[::-1].translate(str.maketrans("ACGT", "TGCA"))


def mer_index(s):
    return sum(CODE[c] << (2 * k) for k, c in enumerate(s))


def gc_of(seq):
    return sum(c in "GC" for c in seq) / len(seq)


def train(genes):
    bg = [0] * 4096
    for g in genes:
        for strand in (g, revcomp(g)):
            for i in range(len(strand) - 5):
                bg[mer_index(strand[i:i + 6])] += 1
    bg_total = sum(bg)
    real = [0] * 4096
    for g in genes:
        for i in range(0, len(g) - 8, 3):  # the last hexamer ends before the stop codon
            real[mer_index(g[i:i + 6])] += 1
    total = sum(real)
    dicodon = []
    for k in range(4096):
        b = bg[k] / bg_total
        if b == 0:
            dicodon.append(0.0)
        elif real[k] == 0:
            dicodon.append(-5.0)
        else:
            dicodon.append(max(-5.0, min(5.0, math.log(real[k] / total / b))))
    # Start types: the chosen starts against every start-like codon of both strands.
    tbg = [0, 0, 0]
    treal = [0, 0, 0]
    for g in genes:
        treal[STARTS[g[:3]]] += 1
        for strand in (g, revcomp(g)):
            for i in range(len(strand) - 2):
                t = STARTS.get(strand[i:i + 3])
                if t is not None:
                    tbg[t] += 1
    # One pseudo-count per type: a few hundred genes may hold no rare start at all.
    treal = [x + 1 for x in treal]
    tw = []
    for t in range(3):
        if tbg[t] == 0:
            tw.append(-4.0)
        else:
            tw.append(max(-4.0, min(4.0, math.log(treal[t] / sum(treal) / (tbg[t] / sum(tbg))))))
    return dicodon, tw


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_bins.py OUTPUT.cpp TABLES.md GENES.fasta [GENES.fasta ...]")
    models = read_descriptions(sys.argv[2])
    genes = list(complete_genes(sys.argv[3:]))
    if len(genes) < MIN_GENES:
        sys.exit(f"only {len(genes)} complete gene families found")
    out = []
    out.append("// Generated by libs/genecall/scripts/make_bins.py; do not edit.\n")
    out.append("// Weights of the fifty built-in metagenomic gene models.\n")
    out.append('#include "data/bin_tables.hpp"\n\nnamespace orvan::genecall::data {\n\n')
    out.append("const std::array<double, 28> kRbsPrior = {" + ", ".join(repr(x) for x in RBS_PRIOR) + "};\n\n")
    rows = []
    tables = []
    descs = []
    for index, (organism, domain, gc_pct) in enumerate(models):
        table = 4 if index in TABLE4 else 11
        uses_sd = 0 if index in NON_SD else 1
        descs.append(f'    {{"{organism}", "{domain}", {gc_pct!r}}},\n')
        target = gc_pct / 100.0
        ranked = sorted(genes, key=lambda g: (abs(gc_of(g) - target), g))
        chosen, bases = [], 0
        for g in ranked:
            if len(chosen) >= MIN_GENES and bases >= MIN_BASES:
                break
            chosen.append(g)
            bases += len(g)
        dicodon, tw = train(chosen)
        gc = round(gc_pct, 1) / 100.0
        rows.append(f"    {{{gc:.4f}, {table}, {uses_sd}, {{{tw[0]:.6f}, {tw[1]:.6f}, {tw[2]:.6f}}}}},  // {index} {organism}\n")
        tables.append("    {" + ", ".join(f"{x:.5g}" for x in dicodon) + "},\n")
    out.append("const std::array<BinHead, 50> kBinHeads = {{\n" + "".join(rows) + "}};\n\n")
    out.append("const std::array<BinDescription, 50> kBinDescriptions = {{\n" + "".join(descs) + "}};\n\n")
    out.append("const float kBinDicodon[50][4096] = {\n" + "".join(tables) + "};\n\n")
    out.append("}  // namespace orvan::genecall::data\n")
    with open(sys.argv[1], "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
