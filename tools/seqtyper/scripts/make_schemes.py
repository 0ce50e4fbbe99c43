#!/usr/bin/env python3
"""Builds a PubMLST data folder and the combined allele search database for seqtyper.

Usage: make_schemes.py DATA_DIR OUT_ROOT [MAKELSEARCHDB]

DATA_DIR holds allele FASTA files and profile tables (the typing data unpacked by
scripts/install-deps). OUT_ROOT receives:
  pubmlst/<scheme>/<scheme>.txt          the profile table (ST, then the loci)
  pubmlst/<scheme>/database_version.txt  a version date
  lsearch/mlst.fa                        every allele, named <scheme>.<locus>_<number>
and, when MAKELSEARCHDB is given, the search database volumes lsearch/mlst.fa.n*.
"""
import os
import re
import subprocess
import sys

# scheme name -> (allele FASTA, profile table)
SCHEMES = {
    "kpneumoniae": ("Klebsiella_pneumoniae.fasta", "kpneumoniae.txt"),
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


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    data, root = sys.argv[1], sys.argv[2]
    tool = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(os.path.join(root, "lsearch"), exist_ok=True)
    combined = os.path.join(root, "lsearch", "mlst.fa")
    with open(combined, "w") as out:
        for scheme, (fasta, table) in SCHEMES.items():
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


if __name__ == "__main__":
    main()
