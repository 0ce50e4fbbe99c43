#!/usr/bin/env python3
"""Checks an installed marker finder database the way the finder itself reads it.

Usage: check_database.py MARKERHUNT DATABASE_FOLDER [THREADS]

One protein, one entry: no two proteins of DATABASE_FOLDER/AMRProt.fa are the same sequence.

Every gene of AMR_CDS.fa that is one whole coding sequence is looked for by the marker finder
MARKERHUNT in its own sequence (one contig per gene): the finder reads the definition line of every
protein it aligns, so a line it refuses stops this check with the finder's own message. Each gene
must then come out on its contig as an exact copy: the method EXACTX or ALLELEX, 100.00 % coverage
and identity, and a reference length equal to its protein's (without the final "*") against a
reference of that protein. The name it is given must claim the gene: the element symbol is the
allele of the reference's catalog row, and that allele is the gene's own name or one of the
"synonyms" of a protein that several genes share. Prints one line per fault and a count; ends
with 1 when there is any.
"""
import os
import subprocess
import sys
import tempfile

from make_database import protein_of, read_fasta

# Faults printed in full; the count covers them all.
SHOWN = 20


def accession_of(header):
    return header.split("|")[1]


def read_catalog(path):
    """The catalog rows by each of their two protein accessions, the first row of each kept."""
    by_column = ({}, {})
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            if line.strip():
                row = dict(zip(header, line.rstrip("\n").split("\t")))
                for index, column in enumerate(("refseq_protein_accession", "genbank_protein_accession")):
                    by_column[index].setdefault(row.get(column, ""), row)
    return by_column


def catalog_row(catalog, accession):
    """The row the finder's merge takes for an accession: the first whose protein accession is it,
    else the first whose other protein accession is it."""
    return catalog[0].get(accession) or catalog[1].get(accession)


def claims(row, gene):
    """A catalog row names a gene when it is the gene's own or a shared protein's that lists it."""
    return row["allele"] == gene or gene in row.get("synonyms", "").split(",")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    markerhunt, database = sys.argv[1], sys.argv[2]
    threads = sys.argv[3] if len(sys.argv) == 4 else "4"
    proteins = read_fasta(os.path.join(database, "AMRProt.fa"), whole_header=True)
    genes = read_fasta(os.path.join(database, "AMR_CDS.fa"), whole_header=True)
    catalog = read_catalog(os.path.join(database, "ReferenceGeneCatalog.txt"))
    faults = []
    first_of = {}
    for header, protein in proteins:
        if protein in first_of:
            faults.append("%s: the same protein as %s" % (header, first_of[protein]))
        first_of.setdefault(protein, header)
    by_accession = {accession_of(h): s for h, s in proteins}
    coding = [(i, h, protein_of(s)) for i, (h, s) in enumerate(genes)]
    coding = [(i, h, p) for i, h, p in coding if p]
    with tempfile.TemporaryDirectory(prefix="markerhunt database check ") as scratch:
        contigs = os.path.join(scratch, "genes.fa")
        with open(contigs, "w") as f:
            for i, _, _ in coding:
                f.write(">g%d\n%s\n" % (i, genes[i][1]))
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
    for i, title, protein in coding:
        own = catalog_row(catalog, accession_of(title))
        if own is None:
            faults.append("%s: no catalog row of its accession" % title)
            continue
        if protein not in first_of:
            faults.append("%s: its protein has no entry in AMRProt.fa" % title)
            continue
        gene, length = own["allele"], str(len(protein) - 1)
        rows = calls.get("g%d" % i, [])
        exact = [r for r in rows if r["Method"] in ("EXACTX", "ALLELEX") and r["% Coverage of reference"] == "100.00"
                 and r["% Identity to reference"] == "100.00" and r["Reference sequence length"] == length
                 and by_accession.get(r["Closest reference accession"]) == protein]
        if not exact:
            found = "; ".join("%s %s %s/%s length %s" % (r["Element symbol"], r["Method"], r["% Coverage of reference"],
                                                         r["% Identity to reference"], r["Reference sequence length"])
                              for r in rows) or "nothing"
            faults.append("%s: not found as an exact copy in its own sequence (found: %s)" % (title, found))
            continue
        for r in exact:
            row = catalog_row(catalog, r["Closest reference accession"])
            if row is None or row["allele"] != r["Element symbol"] or not claims(row, gene):
                faults.append("%s: its exact copy is named %s, which does not claim %s"
                              % (title, r["Element symbol"], gene))
    for fault in faults[:SHOWN]:
        print(fault)
    if len(faults) > SHOWN:
        print("... and %d more" % (len(faults) - SHOWN))
    print("%d proteins and %d genes checked, %d faults" % (len(proteins), len(coding), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
