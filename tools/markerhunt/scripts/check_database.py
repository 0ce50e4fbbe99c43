#!/usr/bin/env python3
"""Checks an installed marker finder database the way the finder itself reads it.

Usage: check_database.py MARKERHUNT DATABASE_FOLDER [THREADS]

Every protein of DATABASE_FOLDER/AMRProt.fa is looked for by the marker finder MARKERHUNT in its
own coding sequence (the entry of AMR_CDS.fa of the same index, one contig per gene): the finder
reads the definition line of every protein it aligns, so a line it refuses stops this check with
the finder's own message. Each gene must then come out on its contig as an exact copy: the method
EXACTX or ALLELEX, 100.00 % coverage and identity, and a reference length equal to the protein's
(without its final "*") against a reference of the same protein. Prints one line per fault and a
count; ends with 1 when there is any.
"""
import os
import subprocess
import sys
import tempfile

from make_database import read_fasta

# Faults printed in full; the count covers them all.
SHOWN = 20


def index_of(header):
    return header.split("|", 1)[0]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    markerhunt, database = sys.argv[1], sys.argv[2]
    threads = sys.argv[3] if len(sys.argv) == 4 else "4"
    proteins = {index_of(h): (h, s) for h, s in read_fasta(os.path.join(database, "AMRProt.fa"), whole_header=True)}
    genes = {index_of(h): s for h, s in read_fasta(os.path.join(database, "AMR_CDS.fa"), whole_header=True)}
    # The protein of each accession, to accept an exact copy reported against a twin reference.
    by_accession = {h.split("|")[1]: s for h, s in proteins.values()}
    faults = []
    with tempfile.TemporaryDirectory(prefix="markerhunt database check ") as scratch:
        contigs = os.path.join(scratch, "genes.fa")
        with open(contigs, "w") as f:
            for index in proteins:
                if index not in genes:
                    faults.append("%s: no coding sequence of that index in AMR_CDS.fa" % proteins[index][0])
                    continue
                f.write(">g%s\n%s\n" % (index, genes[index]))
        table = os.path.join(scratch, "calls.tsv")
        run = subprocess.run([markerhunt, "--nucleotide", contigs, "--database", database, "--threads", threads,
                              "--plus", "--output", table], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("the marker finder refuses the database %s:\n%s" % (database, run.stderr[-3000:]))
        with open(table) as f:
            header = f.readline().rstrip("\n").split("\t")
            calls = {}
            for line in f:
                cells = dict(zip(header, line.rstrip("\n").split("\t")))
                calls.setdefault(cells["Contig id"], []).append(cells)
    for index, (title, protein) in proteins.items():
        if index not in genes:
            continue
        length = str(len(protein) - 1 if protein.endswith("*") else len(protein))
        rows = calls.get("g" + index, [])
        exact = [r for r in rows if r["Method"] in ("EXACTX", "ALLELEX") and r["% Coverage of reference"] == "100.00"
                 and r["% Identity to reference"] == "100.00" and r["Reference sequence length"] == length
                 and by_accession.get(r["Closest reference accession"]) == protein]
        if not exact:
            found = "; ".join("%s %s %s/%s length %s" % (r["Element symbol"], r["Method"], r["% Coverage of reference"],
                                                         r["% Identity to reference"], r["Reference sequence length"])
                              for r in rows) or "nothing"
            faults.append("%s: not found as an exact copy in its own sequence (found: %s)" % (title, found))
    for fault in faults[:SHOWN]:
        print(fault)
    if len(faults) > SHOWN:
        print("... and %d more" % (len(faults) - SHOWN))
    print("%d proteins checked, %d faults" % (len(proteins), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
