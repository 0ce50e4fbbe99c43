#!/usr/bin/env python3
"""Builds the rRNA finder's bacterial profile file (db/bac.hmm) from Debian-packaged genomes.

Run from the top of the tree after building `rrnaprofile`:
    libs/rrnaseek/scripts/make_profiles.py [--bin build/bin/rrnaprofile] [--out libs/rrnaseek/db]

Seeds: the 16S, 23S and 5S genes of Escherichia coli K-12 MG1655 (the first genome below), each
copy found by an exact search of both strands for the molecule's conserved first and last bases
and taken whole when the span between them has the molecule's length. A first model of each
molecule made from the seeds finds the copies in the eight genomes (E. coli's own included); the
copies (with the seeds) then make the next model, twice. A seed copy of the usual length gives
each model its positions, and so the molecule's ends. Nearby parts of one copy found on one strand are joined
into the copy. The models are built and searched by our own programs (rrnaprofile,
on the profile library's long-target search).
"""
import argparse
import gzip
import lzma
import os
import subprocess
import sys
import tarfile
import tempfile

DOC = "data/{}/usr/share/doc/"
# The genome of the seeds comes first.
GENOMES = [
    ("Escherichia coli K-12 MG1655", DOC.format("ragout") + "ragout/examples/E.Coli/references/MG1655-K12.fasta.gz"),
    ("Klebsiella pneumoniae HS11286",
     DOC.format("kleborate-examples") + "kleborate/examples/data/Klebs_HS11286.fna.xz"),
    ("Vibrio cholerae O395", DOC.format("ragout") + "ragout/examples/V.Cholerae/references/O395.fasta.gz"),
    ("Staphylococcus aureus N315", DOC.format("ragout") + "ragout/examples/S.Aureus/references/N315.fasta.gz"),
    ("Streptococcus suis SC84", DOC.format("abacas") + "abacas-examples/SS_SC84.dna.gz"),
    ("Helicobacter pylori G27", DOC.format("ragout") + "ragout/examples/H.Pylori/references/G27.fasta.gz"),
    ("Mycobacterium tuberculosis H37Rv",
     DOC.format("kmer") + "kmer-examples/test_data.tar.gz:GCF_000195955.2_ASM19595v2_genomic.fna"),
    ("Mycobacterium leprae TN",
     DOC.format("kmer") + "kmer-examples/test_data.tar.gz:GCF_000195855.1_ASM19585v1_genomic.fna"),
]
MOLECULES = ["16S_rRNA", "23S_rRNA", "5S_rRNA"]
# The first and last bases of each molecule in E. coli, and the lengths a seed copy may have.
SEED_ENDS = {
    "16S_rRNA": ("AAATTGAAGAGTTTGATCATGGCTCAG", "GGATCACCTCCTTA", 1500, 1600),
    "23S_rRNA": ("GGTTAAGCGACTAAGCGTACACGGTGGATGCC", "GGCTTAACCTT", 2850, 2950),
    "5S_rRNA": ("TGCCTGGCGGC", "CTGCCAGGCAT", 110, 130),
}
# The finder's expected lengths: four fifths of one make a whole copy.
EXPECTED = {"16S_rRNA": 1585, "23S_rRNA": 3232, "5S_rRNA": 119}
# Parts of one copy on one strand lie at most this far apart.
PART_GAP = 500
# The copies' weight against the prior: low enough that the models stay open to the molecules of
# bacteria the genomes here do not represent.
MAX_EFFN = 4.0
COMPLEMENT = str.maketrans("ACGTacgtNn", "TGCAtgcaNn")


def read_bytes(path):
    if ":" in path:
        archive, member = path.split(":", 1)
        with tarfile.open(archive) as tar:
            return tar.extractfile(tar.getmember(member)).read()
    opener = gzip.open if path.endswith(".gz") else lzma.open if path.endswith(".xz") else open
    with opener(path, "rb") as f:
        return f.read()


def parse_fasta(text):
    records, name, parts = [], None, []
    for line in text.splitlines():
        if line.startswith(">"):
            if name is not None:
                records.append((name, "".join(parts).upper()))
            name, parts = line[1:].split()[0], []
        elif name is not None:
            parts.append(line.strip())
    if name is not None:
        records.append((name, "".join(parts).upper()))
    return records


def cut(seq, start, end, strand):
    piece = seq[start - 1:end]
    return piece.translate(COMPLEMENT)[::-1] if strand == "-" else piece


def seed_copies(genome):
    """Every copy of each molecule in the seed genome, read on its strand: from an occurrence of
    the molecule's first bases to the nearest following occurrence of its last bases, when the
    span has the molecule's length."""
    seeds = {name: [] for name in MOLECULES}
    for _, seq in genome:
        for strand in ("+", "-"):
            s = seq if strand == "+" else seq.translate(COMPLEMENT)[::-1]
            for name, (first, last, shortest, longest) in SEED_ENDS.items():
                at = s.find(first)
                while at >= 0:
                    end = s.find(last, at + len(first))
                    if end >= 0 and shortest <= end + len(last) - at <= longest:
                        seeds[name].append(s[at:end + len(last)])
                    at = s.find(first, at + 1)
    for name, found in seeds.items():
        if not found:
            sys.exit(f"{GENOMES[0][0]}: no {name} copy between its conserved ends")
    return seeds


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(f">{name}\n")
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


def build(binary, name, reference, copies, effn, out, work):
    ref_path, copies_path = os.path.join(work, name + ".ref.fa"), os.path.join(work, name + ".copies.fa")
    write_fasta(ref_path, [("reference", reference)])
    write_fasta(copies_path, [(f"copy{i}", s) for i, s in enumerate(copies, 1)])
    subprocess.run([binary, "--name", name, "--reference", ref_path, "--copies", copies_path, "--effn",
                    str(effn), "-o", out], check=True)


def find(binary, profile, fasta):
    gff = subprocess.run([binary, "find", profile, fasta], check=True, capture_output=True, text=True).stdout
    hits = []
    for line in gff.splitlines():
        if line.startswith("#"):
            continue
        cols = line.split("\t")
        attrs = dict(a.split("=", 1) for a in cols[8].split(";"))
        hits.append((cols[0], int(cols[3]), int(cols[4]), cols[6], attrs["Name"], "note" in attrs))
    return hits


def copies_of(seqs, hits):
    """(gene, copy, number of hits, whole) per gene copy of one genome.

    A model made from distant copies may align a molecule in parts, around a region that its
    reference has and the molecule lacks: nearby parts on one strand are one copy, the bases
    between them included, so that the next model learns the region is missing."""
    out = []
    order = sorted(hits, key=lambda h: (h[4], h[0], h[3], h[1]))
    i = 0
    while i < len(order):
        seqid, start, end, strand, gene, partial = order[i]
        j, whole = i + 1, not partial
        while (j < len(order) and order[j][4] == gene and order[j][0] == seqid and order[j][3] == strand
               and order[j][1] - end <= PART_GAP and max(end, order[j][2]) - start + 1 <= EXPECTED[gene] * 1.3):
            end = max(end, order[j][2])
            j += 1
        whole = whole or end - start + 1 >= EXPECTED[gene] * 0.8
        out.append((gene, cut(seqs[seqid], start, end, strand), j - i, whole))
        i = j
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default="build/bin/rrnaprofile")
    ap.add_argument("--out", default="libs/rrnaseek/db")
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="rrnaprofiles-") as work:
        genomes = []
        for label, path in GENOMES:
            fasta = os.path.join(work, f"genome{len(genomes)}.fa")
            write_fasta(fasta, parse_fasta(read_bytes(path).decode()))
            genomes.append((label, fasta))
        seeds = seed_copies(parse_fasta(open(genomes[0][1]).read()))
        print("seeds: " + ", ".join(f"{n} {len(seeds[n])}" for n in MOLECULES), file=sys.stderr)

        copies = {name: sorted(set(s)) for name, s in seeds.items()}
        # The positions come from a copy of the molecule's usual length, not from a variant.
        reference = {}
        for name, s in seeds.items():
            lengths = [len(x) for x in s]
            reference[name] = min(x for x in s if len(x) == max(set(lengths), key=lambda n: (lengths.count(n), -n)))
        effn = {name: 1.0 for name in seeds}
        profile = os.path.join(work, "round.hmm")
        for round_no in range(1, args.rounds + 1):
            texts = []
            for name in MOLECULES:
                out = os.path.join(work, f"{name}.{round_no}.hmm")
                build(args.bin, name, reference[name], copies[name], effn[name], out, work)
                texts.append(open(out).read())
            with open(profile, "w") as f:
                f.write("".join(texts))
            found = {name: [] for name in MOLECULES}
            genomes_with = {name: 0 for name in MOLECULES}
            print(f"round {round_no}", file=sys.stderr)
            for label, fasta in genomes:
                seqs = dict(parse_fasta(open(fasta).read()))
                counts = {name: 0 for name in MOLECULES}
                parts = {name: 0 for name in MOLECULES}
                joined = {name: 0 for name in MOLECULES}
                for gene, piece, pieces, whole in copies_of(seqs, find(args.bin, profile, fasta)):
                    found[gene].append(piece)
                    counts[gene] += whole
                    parts[gene] += not whole
                    joined[gene] += pieces > 1
                for name in counts:
                    genomes_with[name] += counts[name] + parts[name] > 0
                # whole copies (of which joined from parts) + parts of a copy
                print("  " + label + ": " + ", ".join(f"{n} {counts[n]} ({joined[n]}) + {parts[n]}" for n in counts),
                      file=sys.stderr)
            for name in copies:
                if found[name]:
                    # The seeds keep the molecule's ends, which local hits may miss.
                    copies[name] = sorted(set(found[name]) | set(seeds[name]))
                    effn[name] = min(MAX_EFFN, float(max(1, genomes_with[name])))
        os.makedirs(args.out, exist_ok=True)
        target = os.path.join(args.out, "bac.hmm")
        with open(target + ".tmp", "w") as f:
            f.write(open(profile).read())
        os.replace(target + ".tmp", target)
        print(f"wrote {target}", file=sys.stderr)


if __name__ == "__main__":
    main()
