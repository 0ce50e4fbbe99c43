#!/usr/bin/env python3
"""Builds a PubMLST data folder and the combined allele search database for seqtyper.

Usage: make_schemes.py DATA_DIR OUT_ROOT [MAKELSEARCHDB]

DATA_DIR holds allele FASTA files and profile tables (the typing data unpacked by
scripts/install-deps). OUT_ROOT receives the typing database, which holds the species'
sequence-typing schemes only:
  pubmlst/<scheme>/<scheme>.txt          the profile table (ST, then the loci)
  pubmlst/<scheme>/database_version.txt  a version date
  lsearch/mlst.fa                        their alleles, named <scheme>.<locus>_<number>
and, apart from it, the virulence-locus schemes in the same layout under virulence/
(virulence/pubmlst, virulence/lsearch/mlst.fa). A run without --scheme scores every scheme of
its database and keeps the best, so a virulence locus typed there would stand in for the
sequence type whenever it scores higher (a complete locus against a species profile with one
novel allele) or ties and comes first in the report; these schemes are typed only on request
(--datadir OUT_ROOT/virulence/pubmlst --lsearchdb OUT_ROOT/virulence/lsearch/mlst.fa
--scheme ybst). When MAKELSEARCHDB is given, both search databases get their volumes
(mlst.fa.n*).
"""
import os
import re
import shutil
import subprocess
import sys

# scheme name -> (allele FASTA, profile table)
TYPING_SCHEMES = {
    "kpneumoniae": ("Klebsiella_pneumoniae.fasta", "kpneumoniae.txt"),
}
# Virulence loci (yersiniabactin, colibactin, aerobactin, salmochelin, rmp): not sequence types.
VIRULENCE_SCHEMES = {
    "ybst": ("ybt_alleles.fasta", "YbST_profiles.txt"),
    "cbst": ("clb_alleles.fasta", "CbST_profiles.txt"),
    "abst": ("iuc_alleles.fasta", "AbST_profiles.txt"),
    "smst": ("iro_alleles.fasta", "SmST_profiles.txt"),
    "rmst": ("rmp_alleles.fasta", "RmST_profiles.txt"),
}
ALLELE = re.compile(r"^([A-Za-z0-9_]+?)[_-]([0-9]+)$")
VERSION = "2023-01-23"


def read_fasta(path):
    name, seq = None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                if name is not None:
                    yield name, "".join(seq)
                name, seq = line[1:].split()[0], []
            elif line:
                seq.append(line.strip())
    if name is not None:
        yield name, "".join(seq)


def build(data, root, schemes, tool):
    """Writes the profile tables of the schemes under root/pubmlst and their alleles into
    root/lsearch/mlst.fa, then indexes that file with tool when one is given."""
    os.makedirs(os.path.join(root, "lsearch"), exist_ok=True)
    combined = os.path.join(root, "lsearch", "mlst.fa")
    with open(combined, "w") as out:
        for scheme, (fasta, table) in schemes.items():
            fpath, tpath = os.path.join(data, fasta), os.path.join(data, table)
            if not (os.path.exists(fpath) and os.path.exists(tpath)):
                print(f"skipping {scheme}: missing {fasta} or {table}", file=sys.stderr)
                continue
            loci = set()
            for name, seq in read_fasta(fpath):
                # Some files name alleles "<cluster>__<locus>__<locus>_<n>__<n>".
                parts = name.split("__")
                m = ALLELE.match(parts[2] if len(parts) >= 3 else name)
                if not m or not seq:
                    continue
                loci.add(m.group(1))
                out.write(f">{scheme}.{m.group(1)}_{m.group(2)}\n{seq}\n")
            with open(tpath) as f:
                rows = [line.rstrip("\r\n").split("\t") for line in f if line.strip()]
            header = rows[0]
            # Keep the ST and the columns whose locus has alleles; drop lineage notes and the like.
            keep = [0] + [i for i, h in enumerate(header) if i > 0 and h in loci]
            folder = os.path.join(root, "pubmlst", scheme)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, scheme + ".txt"), "w") as t:
                for row in rows:
                    t.write("\t".join(row[i] if i < len(row) else "" for i in keep) + "\n")
            with open(os.path.join(folder, "database_version.txt"), "w") as v:
                v.write(VERSION + "\n")
    if tool:
        subprocess.run([tool, "--in", combined, "--out", combined, "--dbtype", "nucl", "--parse_seqids"],
                       check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    data, root = sys.argv[1], sys.argv[2]
    tool = sys.argv[3] if len(sys.argv) > 3 else None
    # A scheme left in the typing folder by an earlier layout would still take part in the choice.
    for scheme in VIRULENCE_SCHEMES:
        shutil.rmtree(os.path.join(root, "pubmlst", scheme), ignore_errors=True)
    build(data, root, TYPING_SCHEMES, tool)
    build(data, os.path.join(root, "virulence"), VIRULENCE_SCHEMES, tool)


if __name__ == "__main__":
    main()
