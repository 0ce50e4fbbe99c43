#!/usr/bin/env python3
"""The marker finder's database made from resfinder-db (tools/markerhunt/scripts/make_database.py):
installed through the finder's own update, it lets the finder report, on a real Klebsiella
assembly (kaptive's very_poor_match), every resfinder gene that the assembly holds exactly (an
independent exact search of each gene and its reverse complement in the contigs), under its
own gene name, with the class of resfinder-db's phenotypes.txt.

Usage: make_database_test.py BIN_FOLDER
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
RESFINDER = "/usr/share/resfinder/db"
ASSEMBLY = os.path.join(HERE, "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz")
COMPLEMENT = str.maketrans("ACGT", "TGCA")
# Letters of a gene looked up before it is compared whole (exact_matches).
SEED = 24

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    records, name, parts = [], None, []
    with opener(path, "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    records.append((name, "".join(parts).upper()))
                name, parts = line[1:].split()[0], []
            elif name is not None:
                parts.append(line)
    if name is not None:
        records.append((name, "".join(parts).upper()))
    return records


def exact_matches(genes, text):
    """The (name, sequence) of genes that text holds letter for letter, on either strand, in the
    order of genes. One pass over the text's windows of SEED letters finds where a gene's first
    letters stand, and each such place is compared whole: a substring search of the whole text per
    gene and strand took most of a minute for resfinder-db's genes."""
    strands = [(name, seq, (seq, seq.translate(COMPLEMENT)[::-1])) for name, seq in genes]
    seeds = {s[:SEED] for _, _, both in strands for s in both if len(s) >= SEED}
    starts = {}
    for i in range(len(text) - SEED + 1):
        w = text[i:i + SEED]
        if w in seeds:
            starts.setdefault(w, []).append(i)
    found = []
    for name, seq, both in strands:
        for s in both:
            if (s in text) if len(s) < SEED else any(text.startswith(s, i) for i in starts.get(s[:SEED], ())):
                found.append((name, seq))
                break
    return found


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    if not os.path.isfile(ASSEMBLY) or not os.path.isdir(RESFINDER):
        print("skipped: the kaptive assembly or resfinder-db is not installed")
        return
    scratch = tempfile.mkdtemp(prefix="markerhunt database test ")
    try:
        # One family profile is enough for the library the finder needs.
        genes = []
        for name in sorted(f for f in os.listdir(RESFINDER) if f.endswith(".fsa")):
            genes += read_fasta(os.path.join(RESFINDER, name))
        sys.path.insert(0, os.path.join(HERE, "tools", "markerhunt", "scripts"))
        import make_database
        tem = [(n, make_database.protein_of(s)) for n, s in genes if n.startswith("blaTEM-1")]
        tem = [(n, p) for n, p in tem if p][:5]
        with open(os.path.join(scratch, "tem.faa"), "w") as f:
            f.write("".join(">%s\n%s\n" % r for r in tem))
        profiles = os.path.join(scratch, "profiles.hmm")
        subprocess.run([os.path.join(bin_dir, "rrnaprofile"), "--protein", "--name", "ResFinder-blaTEM", "--reference",
                        os.path.join(scratch, "tem.faa"), "--copies", os.path.join(scratch, "tem.faa"), "-o",
                        profiles], check=True, stdout=subprocess.DEVNULL)
        release = os.path.join(scratch, "release")
        subprocess.run([sys.executable, os.path.join(HERE, "tools", "markerhunt", "scripts", "make_database.py"),
                        RESFINDER, profiles, release, "resfinder-db test"], check=True, stdout=subprocess.DEVNULL)
        fam = open(os.path.join(release, "fam.tsv")).read()
        check("\nblaTEM\tAMR\tblaTEM\tResFinder-blaTEM\t" in fam, "the family names its profile")
        env = dict(os.environ, MARKERHUNT_RELEASE_BASE="file://" + urllib.request.pathname2url(release) + "/")
        database = os.path.join(scratch, "db")
        subprocess.run([os.path.join(bin_dir, "markerhunt"), "--update", "--database", database], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        contigs = os.path.join(scratch, "contigs.fa")
        assembly = read_fasta(ASSEMBLY)
        with open(contigs, "w") as f:
            for i, (_, seq) in enumerate(assembly):
                f.write(">c%d\n%s\n" % (i, seq))
        table = os.path.join(scratch, "out.tsv")
        run = subprocess.run([os.path.join(bin_dir, "markerhunt"), "--nucleotide", contigs, "--database",
                              os.path.join(database, "latest"), "--threads", "2", "--plus", "--organism",
                              "Klebsiella_pneumoniae", "--lsearch_bin", bin_dir, "--output", table],
                             capture_output=True, text=True)
        check(run.returncode == 0, "markerhunt ends with 0: " + run.stderr[-2000:])
        rows = [line.rstrip("\n").split("\t") for line in open(table)] if run.returncode == 0 else [[]]
        header = rows[0]
        found = {}
        for row in rows[1:]:
            cells = dict(zip(header, row))
            found[cells["Element symbol"]] = cells

        # The independent search: every gene held exactly by a contig, on either strand.
        text = "\n".join(seq for _, seq in assembly)
        exact = {}
        for name, seq in exact_matches(genes, text):
            exact[make_database.split_gene_id(name)[0]] = name
        check(len(exact) >= 6, "the assembly holds several resfinder genes exactly: %s" % sorted(exact))
        phenotypes = make_database.read_phenotypes(os.path.join(RESFINDER, "phenotypes.txt"))
        for gene, gene_id in sorted(exact.items()):
            check(gene in found, "%s reported under its own name (reported: %s)" % (gene, sorted(found)))
            if gene in found:
                klass, _ = make_database.class_and_subclass(phenotypes.get(gene_id, {}))
                check(found[gene]["Class"] == klass, "%s class %s, not %s" % (gene, klass, found[gene]["Class"]))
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
