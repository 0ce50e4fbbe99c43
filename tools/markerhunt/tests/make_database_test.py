#!/usr/bin/env python3
"""The marker finder's database made from resfinder-db (tools/markerhunt/scripts/make_database.py):
installed through the finder's own update, the finder reads every one of its entries and finds
each gene in its own sequence as an exact copy (tools/markerhunt/scripts/check_database.py, which
make-bundle runs); it lets the finder report, on a real Klebsiella assembly (kaptive's
very_poor_match), every resfinder gene that the assembly holds exactly (an independent exact
search of each gene and its reverse complement in the contigs), under its own gene name, with the
class of resfinder-db's phenotypes.txt, as an exact copy: 100.00 % coverage and identity, the
method EXACTX or ALLELEX, the reference length of the database protein. On the KPC-carrying
Klebsiella pneumoniae HS11286 (kleborate's examples) it calls blaKPC-2 so.

Usage: make_database_test.py BIN_FOLDER
"""
import gzip
import lzma
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
RESFINDER = "/usr/share/resfinder/db"
ASSEMBLY = os.path.join(HERE, "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz")
KPC_GENOME = os.path.join(HERE, "data/kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz")
COMPLEMENT = str.maketrans("ACGT", "TGCA")
# Letters of a gene looked up before it is compared whole (exact_matches).
SEED = 24

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else lzma.open if path.endswith(".xz") else open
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


def find_markers(bin_dir, database, contigs, table):
    """The finder's calls on contigs, by element symbol."""
    run = subprocess.run([os.path.join(bin_dir, "markerhunt"), "--nucleotide", contigs, "--database", database,
                          "--threads", "2", "--plus", "--organism", "Klebsiella_pneumoniae", "--lsearch_bin", bin_dir,
                          "--output", table], capture_output=True, text=True)
    check(run.returncode == 0, "markerhunt ends with 0: " + run.stderr[-2000:])
    rows = [line.rstrip("\n").split("\t") for line in open(table)] if run.returncode == 0 else [[]]
    return {cells["Element symbol"]: cells for cells in (dict(zip(rows[0], row)) for row in rows[1:])}


def check_exact(cells, lengths):
    """A call of a gene the contigs hold letter for letter."""
    what = "%s: %s" % (cells["Element symbol"], cells)
    check(cells["Method"] in ("EXACTX", "ALLELEX"), "exact method, " + what)
    check(cells["% Coverage of reference"] == "100.00" and cells["% Identity to reference"] == "100.00",
          "100.00 % coverage and identity, " + what)
    check(cells["Reference sequence length"] == str(lengths.get(cells["Closest reference accession"])),
          "reference length of the database protein, " + what)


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
        tem = [(n, p.rstrip("*")) for n, p in tem if p][:5]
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
        installed = os.path.join(database, "latest")

        # Entries: a resfinder-db accession with a ":" (blaKPC-40's NG_064726:101-988) is written
        # without it; every protein keeps its stop.
        headers = [line for line in open(os.path.join(installed, "AMRProt.fa")) if line.startswith(">")]
        kpc40 = [h for h in headers if "|blaKPC-40|" in h]
        check(len(kpc40) == 1 and "|NG_064726_101_988_" in kpc40[0], "blaKPC-40's accession: %s" % kpc40)
        check(all(":" not in h.split("|")[1] for h in headers), "no accession holds a ':'")
        proteins = make_database.read_fasta(os.path.join(installed, "AMRProt.fa"))
        check(all(p.endswith("*") and "*" not in p[:-1] for _, p in proteins), "every protein ends with its stop")
        checked = subprocess.run([sys.executable, os.path.join(HERE, "tools", "markerhunt", "scripts",
                                                                "check_database.py"),
                                  os.path.join(bin_dir, "markerhunt"), installed, "2"], capture_output=True, text=True)
        check(checked.returncode == 0 and "%d proteins checked, 0 faults" % len(proteins) in checked.stdout,
              "the finder reads every entry and finds each gene as an exact copy: " + checked.stdout[-2000:] +
              checked.stderr[-2000:])

        contigs = os.path.join(scratch, "contigs.fa")
        assembly = read_fasta(ASSEMBLY)
        with open(contigs, "w") as f:
            for i, (_, seq) in enumerate(assembly):
                f.write(">c%d\n%s\n" % (i, seq))
        lengths = {h.split("|")[1]: len(p) - 1 for h, p in proteins}
        found = find_markers(bin_dir, installed, contigs, os.path.join(scratch, "out.tsv"))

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
                if make_database.protein_of(dict(genes)[gene_id]):
                    check_exact(found[gene], lengths)

        # A KPC carbapenemase on a real genome's plasmid.
        if os.path.isfile(KPC_GENOME):
            genome = os.path.join(scratch, "HS11286.fa")
            with open(genome, "w") as f:
                f.write("".join(">%s\n%s\n" % record for record in read_fasta(KPC_GENOME)))
            found = find_markers(bin_dir, installed, genome, os.path.join(scratch, "kpc.tsv"))
            check("blaKPC-2" in found, "HS11286: blaKPC-2 reported (reported: %s)" % sorted(found))
            if "blaKPC-2" in found:
                check_exact(found["blaKPC-2"], lengths)
                check(found["blaKPC-2"]["Method"] == "ALLELEX", "blaKPC-2 is an allele: %s" % found["blaKPC-2"])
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
