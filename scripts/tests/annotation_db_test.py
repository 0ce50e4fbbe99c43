#!/usr/bin/env python3
"""The annotation database build: the folder it makes has the layout the annotation cascade
discovers, and the annotation program names a resistance gene from it.

Usage: annotation_db_test.py BIN_FOLDER [DATABASE_FOLDER]

Builds the folder under a path holding a space (or takes DATABASE_FOLDER, which the suite has
built once from the same programs under such a path for this case and the chain's bundle), checks its files (the named proteins hold every
resistance protein, and, as hypothetical proteins, reference-genome proteins only), then annotates a small genome (the first 30 kb of the demo reference's
largest plasmid with the ResFinder mecA and blaTEM-1B genes put after them) with --dbdir and the
Klebsiella genus set: the program's log
counts the discovered stages; mecA, long enough for the resistance protein stage's E-value limit
(1e-300), is named by that stage, and blaTEM-1B, too short for it, by the named-protein stage under
its own gene name (not after its family). Every family profile carries trusted and noise cut-offs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REFERENCE = "/usr/share/unicycler-data/sample_data/reference.fasta"
TEM = "blaTEM-1B_1_AY458016"
MECA = "mecA_1_NC_002745"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def read_fasta(path):
    records, name, parts = {}, None, []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            if name:
                records[name] = "".join(parts)
            name, parts = line[1:].split()[0], []
        else:
            parts.append(line)
    if name:
        records[name] = "".join(parts)
    return records


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="annotation db test ")
    try:
        if len(sys.argv) > 2:
            out = os.path.abspath(sys.argv[2])
        else:
            out = os.path.join(scratch, "annotation db")
            subprocess.run([os.path.join(HERE, "scripts", "build-annotation-db"), out, bin_dir], check=True,
                           stdout=subprocess.DEVNULL)
        check(" " in out, "the folder's path holds a space: " + out)
        # The engine's database check asks for IS, AMR, sprot and hmm/HAMAP.hmm.
        for f in ("kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot", "genus/Klebsiella.pin", "hmm/HAMAP.hmm", "hmm/HAMAP.hmm.p3i", "SOURCES.txt"):
            check(os.path.isfile(os.path.join(out, f)), f + " is a file")
        for f in ("kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot"):
            check(os.path.isfile(os.path.join(out, f + ".pin")), f + " has its search database")
        # Every resistance protein is also a named protein, under its gene name; the reference
        # genomes' proteins that one of them would misname are there as hypothetical proteins.
        amr = read_fasta(os.path.join(out, "kingdom/Bacteria/AMR"))
        sprot = read_fasta(os.path.join(out, "kingdom/Bacteria/sprot"))
        check(len(amr) > 2000 and all(sprot.get(name) == seq for name, seq in amr.items()),
              "the named proteins hold every resistance protein")
        unnamed = [line[1:].split()[0] for line in open(os.path.join(out, "kingdom/Bacteria/sprot"))
                   if line.startswith(">") and line.rstrip("\n").endswith("~~~~~~hypothetical protein")]
        check(unnamed and all(name.startswith(("HS11286_", "N315_")) for name in unnamed),
              "the named-protein set's hypothetical proteins are reference-genome proteins")
        check(sorted(os.listdir(os.path.join(out, "hmm"))) ==
              ["HAMAP.hmm", "HAMAP.hmm.p3f", "HAMAP.hmm.p3i", "HAMAP.hmm.p3m", "HAMAP.hmm.p3p"],
              "hmm holds one pressed library")

        # A small genome carrying the gene, after a stop codon in frame so that the gene finder
        # cannot run it upstream.
        plasmid = max(read_fasta(REFERENCE).values(), key=len)
        genes = read_fasta("/usr/share/resfinder/db/beta-lactam.fsa")
        meca, tem = genes[MECA].upper(), genes[TEM].upper()
        genome = os.path.join(scratch, "genome.fna")
        with open(genome, "w") as f:
            f.write(">contig_1\n" + plasmid[:30000] + "TAA" + meca + plasmid[30000:31000] + "TAA" + tem +
                    plasmid[31000:33000] + "\n")
        run = subprocess.run([os.path.join(bin_dir, "annotwell"), "--outdir", os.path.join(scratch, "ann"),
                              "--prefix", "T", "--dbdir", out, "--usegenus", "--genus", "Klebsiella", "--norrna",
                              "--cpus", "4", genome], capture_output=True, text=True)
        check(run.returncode == 0, "annotwell ends with 0: " + run.stderr[-2000:])
        # IS, AMR, sprot, the profile library and the Klebsiella genus set.
        check("Annotation cascade: 5 databases" in run.stderr, "five stages discovered")
        gff = open(os.path.join(scratch, "ann", "T.gff")).read() if run.returncode == 0 else ""
        # The gene finder may pick a later start; the stop codon is the gene's own.
        def cds_ending(end):
            found = [line.split("\t")[8] for line in gff.splitlines()
                     if "\tCDS\t" in line and line.split("\t")[4] == str(end) and line.split("\t")[6] == "+"]
            check(len(found) == 1, f"one CDS ends at {end}")
            return found[0] if found else ""

        attrs = cds_ending(30000 + 3 + len(meca))
        check("product=mecA resistance protein" in attrs and "gene=mecA;" in attrs, "mecA named: " + attrs)
        check("similar to AA sequence:BARRGD:mecA" in attrs, "by the resistance protein stage: " + attrs)
        attrs = cds_ending(30000 + 3 + len(meca) + 1000 + 3 + len(tem))
        # Several TEM alleles share the called protein (the gene finder may start it later); any
        # of them names it, never the family.
        check(re.search(r"product=blaTEM-[0-9A-Z]+ resistance protein", attrs) and
              re.search(r"gene=blaTEM-[0-9A-Z]+;", attrs), "blaTEM-1B named after an allele: " + attrs)
        check("similar to AA sequence:UniProtKB:blaTEM-" in attrs, "by the named-protein stage: " + attrs)
        # The cut-offs: one TC and one NC line per profile, trusted never below noise.
        library = open(os.path.join(out, "hmm", "HAMAP.hmm")).read().split("//\n")[:-1]
        for text in library:
            tags = dict((l.split()[0], [float(x) for x in l.split()[1:3]]) for l in text.splitlines()
                        if l.startswith(("TC ", "NC ")))
            check("TC" in tags and "NC" in tags and tags["TC"][0] >= tags["NC"][0], "cut-offs: " + text[:60])
    finally:
        if os.environ.get("KEEP_SCRATCH") != "1":
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print(scratch)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
