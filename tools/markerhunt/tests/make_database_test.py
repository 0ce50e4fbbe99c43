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

One protein, one name: a table of cases for the naming rule of proteins that several genes share;
then contigs holding exact genes of such proteins (blaTEM-1A to -1D, blaTEM-52B, blaIMP-26,
blaGOB-16, blaOXY-2-4, aadA1b) are named on the contig road after the shared protein, never after
another of its genes, and on the nucleotide road (contigs with a GFF) after the gene itself; the
same on the real Klebsiella pneumoniae MGH78578, which holds an exact blaTEM-1A and an exact
blaTEM-1B. A gene held exactly by a real assembly is reported under the name of its protein's
entry, and that name claims the gene.

A gene that phenotypes.txt lists in several rows takes every class and phenotype of them, in their
order and without repeats (a table of cases); the builder finds such genes itself: today the two
aac(6')-Ib-cr alleles ("Aminoglycoside, Quinolone", then "Quinolone"), whose entries are
AMINOGLYCOSIDE/QUINOLONE, as the finder's calls on a contig carrying each say.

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

# The genes that resfinder-db's phenotypes.txt lists in more than one row.
SEVERAL_ROWS = ["aac(6')-Ib-cr_1_DQ303918", "aac(6')-Ib-cr_2_EF636461"]
# A gene's rows, each (Class, Phenotype, PMID), and the one row they make.
MERGE_CASES = [
    ([("Aminoglycoside, Quinolone", "Tobramycin, Ciprofloxacin", "1"), ("Quinolone", "Ciprofloxacin", "1")],
     ("Aminoglycoside, Quinolone", "Tobramycin, Ciprofloxacin", "1")),
    # The rows' order is kept, each item once, the later rows' new ones after.
    ([("Quinolone", "Ciprofloxacin", "unpublished"), ("Aminoglycoside, Quinolone", "Amikacin,Ciprofloxacin", "2"),
      ("Aminoglycoside", "Gentamicin", "")],
     ("Quinolone, Aminoglycoside", "Ciprofloxacin, Amikacin, Gentamicin", "unpublished, 2")),
    # A gene of one row keeps it as it stands.
    ([("Beta-lactam ", "Ampicillin,Amoxicillin", "")], ("Beta-lactam ", "Ampicillin,Amoxicillin", "")),
]

# The naming rule of a protein that several genes share: (its genes' names, the number of proteins
# and non-coding genes whose names have a variant stem, the name).
NAMING_CASES = [
    (["mecA", "mecA"], {"mecA": 3}, "mecA"),
    (["blaTEM-1A", "blaTEM-1B", "blaTEM-1C", "blaTEM-1D"], {"blaTEM-1": 1}, "blaTEM-1"),
    (["blaTEM-52C", "blaTEM-52B", "blaTEM-52"], {"blaTEM-52": 1}, "blaTEM-52"),
    (["blaCTX-M-14", "blaCTX-M-14b"], {"blaCTX-M-14": 1}, "blaCTX-M-14"),
    # Another protein is an aadA1 too (or an IND-2a): the stem would claim it.
    (["aadA1b", "aadA1"], {"aadA1": 4}, "aadA1/aadA1b"),
    (["blaIND-2", "blaIND-2b", "blaIND-2c"], {"blaIND-2": 2}, "blaIND-2/blaIND-2b/blaIND-2c"),
    # No shared allele: every name, numbers in their order.
    (["blaIMP-4", "blaIMP-26"], {"blaIMP-4": 2, "blaIMP-26": 1}, "blaIMP-4/blaIMP-26"),
    (["blaGOB-16", "blaGOB-17"], {"blaGOB-16": 2, "blaGOB-17": 1}, "blaGOB-16/blaGOB-17"),
    (["blaOXY-2-4", "blaOXY-2-5"], {"blaOXY-2-4": 1, "blaOXY-2-5": 1}, "blaOXY-2-4/blaOXY-2-5"),
    (["cfiA6", "cfiA1", "cfiA3", "cfiA2"], {}, "cfiA1/cfiA2/cfiA3/cfiA6"),
    (["blaMOR", "blaDHA-21"], {}, "blaDHA-21/blaMOR"),
    (["tet(O/W)-2", "tet(O/W)-1"], {}, "tet(O/W)-1/tet(O/W)-2"),
    # CARD's sequence names, whose ".v<n>" marks another sequence of one allele (the
    # resistance-models document names its proteins by this rule too).
    (["TEM-1", "TEM-1D.v1"], {"TEM-1": 1}, "TEM-1"),
    (["SHV-11.v1", "SHV-11.v2"], {"SHV-11": 1}, "SHV-11"),
    (["CTX-M-38.v1", "CTX-M-3", "CTX-M-133.v1"], {"CTX-M-3": 1, "CTX-M-38": 1, "CTX-M-133": 1},
     "CTX-M-3/CTX-M-38.v1/CTX-M-133.v1"),
]
# (gene, its variant stem, its family)
GENE_CASES = [
    ("blaTEM-1B", "blaTEM-1", "blaTEM"),
    ("aadA1b", "aadA1", "aadA"),
    ("blaCTX-M-14b", "blaCTX-M-14", "blaCTX"),
    ("aac(6')-Ib", "aac(6')-Ib", "aac(6')"),
    ("blaOXY-2-4", "blaOXY-2-4", "blaOXY"),
    ("blaMOR", "blaMOR", "blaMOR"),
    ("tet(O/W)-1", "tet(O/W)-1", "tet(O/W)"),
    ("qnrB76", "qnrB76", "qnrB"),
    ("TEM-1D.v1", "TEM-1", "TEM"),
    ("SHV-11.v2", "SHV-11", "SHV"),
    ("mcr-1.1", "mcr-1.1", "mcr"),
]
# Exact genes of shared proteins, each alone in a contig: (resfinder-db gene, the name on the
# contig road, the name on the nucleotide road).
SHARED_GENES = [
    ("blaTEM-1A_1_HM749966", "blaTEM-1", "blaTEM-1A"),
    ("blaTEM-1B_1_AY458016", "blaTEM-1", "blaTEM-1B"),
    ("blaTEM-1C_1_FJ560503", "blaTEM-1", "blaTEM-1C"),
    ("blaTEM-1D_1_AF188200", "blaTEM-1", "blaTEM-1D"),
    ("blaTEM-52B_1_AF027199", "blaTEM-52", "blaTEM-52B"),
    ("blaIMP-26_1_GU045307", "blaIMP-4/blaIMP-26", "blaIMP-26"),
    ("blaIMP-4_1_AF244145", "blaIMP-4", "blaIMP-4"),
    ("blaGOB-16_1_GU188443", "blaGOB-16/blaGOB-17", "blaGOB-16"),
    ("blaGOB-16_2_AY899331", "blaGOB-16", "blaGOB-16"),
    ("blaOXY-2-4_4_Y17714", "blaOXY-2-4/blaOXY-2-5", "blaOXY-2-4"),
    ("aadA1b_1_M95287", "aadA1/aadA1b", "aadA1b"),
]
TEM_GENOME = os.path.join(HERE, "data/kleborate-examples/usr/share/doc/kleborate/examples/data/MGH78578.fna.xz")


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


def marker_rows(bin_dir, database, contigs, table, gff=None):
    """The finder's calls on contigs, as read from its table: the contig road, or with a GFF file
    the road that searches the genes' nucleotide sequences too."""
    more = ["--gff", gff] if gff else ["--organism", "Klebsiella_pneumoniae"]
    run = subprocess.run([os.path.join(bin_dir, "markerhunt"), "--nucleotide", contigs, "--database", database,
                          "--threads", "2", "--plus", "--lsearch_bin", bin_dir, "--output", table] + more,
                         capture_output=True, text=True)
    check(run.returncode == 0, "markerhunt ends with 0: " + run.stderr[-2000:])
    rows = [line.rstrip("\n").split("\t") for line in open(table)] if run.returncode == 0 else [[]]
    return [dict(zip(rows[0], row)) for row in rows[1:]]


def find_markers(bin_dir, database, contigs, table):
    """The finder's calls on contigs, by element symbol."""
    return {cells["Element symbol"]: cells for cells in marker_rows(bin_dir, database, contigs, table)}


def check_naming_rule(make_database):
    for names, stem_owners, name in NAMING_CASES:
        got = make_database.shared_name(names, stem_owners)
        check(got == name, "the protein of %s is named %s, not %s" % (names, name, got))
    for gene, stem, family in GENE_CASES:
        got = make_database.variant_stem(gene), make_database.family_of(gene)
        check(got == (stem, family), "%s: stem and family %s, not %s" % (gene, (stem, family), got))


def check_merged_rows(make_database):
    columns = ("Class", "Phenotype", "PMID")
    for rows, merged in MERGE_CASES:
        got = make_database.merged_row([dict(zip(columns, row)) for row in rows])
        check(tuple(got[c] for c in columns) == merged, "rows %s make %s, not %s" % (rows, merged, got))


def check_genes_of_several_rows(make_database, bin_dir, installed, scratch, genes, flank):
    """The genes that phenotypes.txt lists in several rows, found by the builder: their entries take
    the classes of all their rows, and so do the finder's calls on a contig carrying each."""
    rows = make_database.phenotype_rows(os.path.join(RESFINDER, "phenotypes.txt"))
    several = make_database.genes_of_several_rows(rows)
    check(several == SEVERAL_ROWS, "the genes of several phenotypes.txt rows: %s" % several)
    catalog = {r["refseq_protein_accession"] or r["genbank_protein_accession"]: r
               for r in read_catalog(os.path.join(installed, "ReferenceGeneCatalog.txt"))}
    by_id = dict(genes)
    contigs = os.path.join(scratch, "several rows.fa")
    with open(contigs, "w") as f:
        for gene_id in several:
            f.write(">%s\n%s%s%s\n" % (gene_id, flank[:600], by_id[gene_id], flank[600:1200]))
    calls = {r["Contig id"]: r for r in marker_rows(bin_dir, installed, contigs, os.path.join(scratch, "several.tsv"))}
    for gene_id in several:
        klass = "/".join(make_database.merged_list([make_database.upper_list(r["Class"]) for r in rows[gene_id]], "/"))
        check(klass == "AMINOGLYCOSIDE/QUINOLONE", "%s: the classes of its rows: %s" % (gene_id, klass))
        row = catalog.get(gene_id, {})
        check((row.get("class"), row.get("subclass")) == (klass, klass) and
              "aminoglycoside, quinolone resistance protein (Tobramycin, " in row.get("product_name", ""),
              "%s's catalog row: %s" % (gene_id, row))
        call = calls.get(gene_id, {})
        check((call.get("Element symbol"), call.get("Class"), call.get("Subclass")) ==
              (make_database.split_gene_id(gene_id)[0], klass, klass), "%s called as %s" % (gene_id, call))


def read_catalog(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


def entry_names(genes, proteins, protein_of):
    """The name under which the contig road must report each gene held exactly: the hierarchy node
    of its protein's entry, or its own name when it is not one whole coding sequence."""
    node_of = {p: h.split("|")[4] for h, p in proteins}
    names = {}
    for gene_id, dna in genes:
        protein = protein_of(dna)
        names[gene_id] = node_of.get(protein, "?") if protein else None
    return names


def exact_place(seq, text):
    """The 1-based first and last position of seq or its reverse complement in text."""
    for s in (seq, seq.translate(COMPLEMENT)[::-1]):
        at = text.find(s)
        if at >= 0:
            return at + 1, at + len(s)
    return None


def check_catches_second_entry(bin_dir, release, scratch):
    """The database check finds the fault that the builder once made: blaTEM-1D's own entry for
    the blaTEM-1 protein (here under its record AF188200, which the finder prefers to the shared
    entry's HM749966 when both score alike), which took the exact blaTEM-1A, -1B and -1C."""
    faulty = os.path.join(scratch, "faulty release")
    shutil.copytree(release, faulty)
    with open(os.path.join(faulty, "AMR_CDS.fa")) as f:
        title = next(line for line in f if "|blaTEM-1D|" in line).split("|")
    protein = next(p for h, p in read_fasta(os.path.join(faulty, "AMRProt.fa")) if "|blaTEM-1|" in h)
    with open(os.path.join(faulty, "AMRProt.fa"), "a") as f:
        f.write("|".join([title[0], title[2], "1"] + title[3:]) + protein + "\n")
    catalog = os.path.join(faulty, "ReferenceGeneCatalog.txt")
    with open(catalog) as f:
        lines = f.read().split("\n")
    header = lines[0].split("\t")
    for i, line in enumerate(lines):
        cells = line.split("\t")
        if cells[0] == "blaTEM-1D":
            cells[header.index("refseq_protein_accession")] = title[2]
            lines[i] = "\t".join(cells)
    with open(catalog, "w") as f:
        f.write("\n".join(lines))
    env = dict(os.environ, MARKERHUNT_RELEASE_BASE="file://" + urllib.request.pathname2url(faulty) + "/")
    database = os.path.join(scratch, "faulty db")
    subprocess.run([os.path.join(bin_dir, "markerhunt"), "--update", "--database", database], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    checked = subprocess.run([sys.executable, os.path.join(HERE, "tools", "markerhunt", "scripts", "check_database.py"),
                              os.path.join(bin_dir, "markerhunt"), os.path.join(database, "latest"), "2"],
                             capture_output=True, text=True)
    check(checked.returncode == 1 and "|blaTEM-1D|" in checked.stdout and "the same protein as " in checked.stdout
          and "named blaTEM-1D, which does not claim blaTEM-1A" in checked.stdout,
          "the check finds blaTEM-1D's second entry of the blaTEM-1 protein: " + checked.stdout[-2000:])


def check_shared_genes(bin_dir, installed, scratch, genes, flank):
    """Each exact gene of SHARED_GENES, flanked by real sequence, on both roads."""
    by_id = dict(genes)
    contigs = os.path.join(scratch, "shared.fa")
    with open(contigs, "w") as f:
        for gene_id, _, _ in SHARED_GENES:
            f.write(">%s\n%s%s%s\n" % (gene_id, flank[:600], by_id[gene_id], flank[600:1200]))
    gff = os.path.join(scratch, "none.gff")
    open(gff, "w").close()
    for road, option, column in (("contig road", None, 1), ("nucleotide road", gff, 2)):
        rows = marker_rows(bin_dir, installed, contigs, os.path.join(scratch, "shared %s.tsv" % road), option)
        for case in SHARED_GENES:
            on = [(r["Element symbol"], r["Method"], r["% Coverage of reference"], r["% Identity to reference"])
                  for r in rows if r["Contig id"] == case[0]]
            check(on == [(case[column], "ALLELEX", "100.00", "100.00")],
                  "%s, exact %s: named %s (found: %s)" % (road, case[0], case[column], on))


def check_tem_genome(bin_dir, installed, scratch, genes):
    """MGH78578 holds an exact blaTEM-1A and an exact blaTEM-1B: on the contig road both are the
    blaTEM-1 protein, on the nucleotide road (its plasmids, with a GFF) each its own allele."""
    records = read_fasta(TEM_GENOME)
    genome = os.path.join(scratch, "MGH78578.fa")
    plasmids = os.path.join(scratch, "MGH78578 plasmids.fa")
    with open(genome, "w") as f:
        f.write("".join(">%s\n%s\n" % r for r in records))
    with open(plasmids, "w") as f:
        f.write("".join(">%s\n%s\n" % r for r in records if len(r[1]) < 1000000))
    gff = os.path.join(scratch, "none.gff")
    open(gff, "w").close()
    by_id = dict(genes)
    places = {}
    for gene_id in ("blaTEM-1A_1_HM749966", "blaTEM-1B_1_AY458016"):
        for contig, seq in records:
            place = exact_place(by_id[gene_id], seq)
            if place:
                places[gene_id] = (contig,) + place
    check(len(places) == 2, "MGH78578 holds blaTEM-1A and blaTEM-1B exactly: %s" % places)
    contig_rows = marker_rows(bin_dir, installed, genome, os.path.join(scratch, "mgh.tsv"))
    nucleotide_rows = marker_rows(bin_dir, installed, plasmids, os.path.join(scratch, "mgh plasmids.tsv"), gff)
    tem = {"blaTEM-1A", "blaTEM-1B", "blaTEM-1C", "blaTEM-1D"}
    check(not [r for r in contig_rows if r["Element symbol"] in tem],
          "MGH78578, contig road: no row named after one TEM-1 allele: %s" % [r["Element symbol"] for r in contig_rows])
    for gene_id, (contig, start, stop) in sorted(places.items()):
        gene = gene_id.split("_")[0]
        for road, rows, name in (("contig road", contig_rows, "blaTEM-1"), ("nucleotide road", nucleotide_rows, gene)):
            # The finder's place of a gene leaves out its stop codon.
            at = [(r["Element symbol"], r["Method"]) for r in rows if r["Contig id"] == contig
                  and start <= int(r["Start"]) and int(r["Stop"]) <= stop
                  and int(r["Stop"]) - int(r["Start"]) >= stop - start - 3]
            check(at == [(name, "ALLELEX")], "MGH78578, %s, exact %s at %s %d-%d: named %s (found: %s)"
                  % (road, gene, contig, start, stop, name, at))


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
    sys.path.insert(0, os.path.join(HERE, "tools", "markerhunt", "scripts"))
    import make_database
    check_naming_rule(make_database)
    check_merged_rows(make_database)
    if not os.path.isfile(ASSEMBLY) or not os.path.isdir(RESFINDER):
        print("skipped: the kaptive assembly or resfinder-db is not installed")
        sys.exit(f"{len(failures)} check(s) failed" if failures else 0)
    scratch = tempfile.mkdtemp(prefix="markerhunt database test ")
    try:
        # One family profile is enough for the library the finder needs.
        genes = []
        for name in sorted(f for f in os.listdir(RESFINDER) if f.endswith(".fsa")):
            genes += read_fasta(os.path.join(RESFINDER, name))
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

        # Entries: a protein's accession is resfinder-db's name of its gene, or, for the protein of
        # several genes, the record of one of them, never a number no source gives; a ":" (blaKPC-40's
        # record NG_064726:101-988) is written "_"; every protein keeps its stop.
        headers = [line for line in open(os.path.join(installed, "AMRProt.fa")) if line.startswith(">")]
        kpc40 = [h for h in headers if "|blaKPC-40|" in h]
        check(len(kpc40) == 1 and kpc40[0].split("|")[1] == "blaKPC-40_1_NG_064726_101-988",
              "blaKPC-40's accession: %s" % kpc40)
        check(all(":" not in h.split("|")[1] for h in headers), "no accession holds a ':'")
        given = {make_database.name_accession(n) for n, _ in genes}
        given |= {make_database.name_accession(make_database.split_gene_id(n)[1]) for n, _ in genes}
        accessions = [h.split("|")[1] for h in headers]
        check(len(set(accessions)) == len(accessions), "no two proteins share an accession")
        check(not [a for a in accessions if a not in given],
              "every accession is a gene's name or record: %s" % [a for a in accessions if a not in given][:5])
        tem1 = [h.split("|")[1] for h in headers if "|blaTEM-1|" in h]
        check(tem1 == ["HM749966"], "the blaTEM-1 protein carries its first gene's record: %s" % tem1)
        cds = [line.split("|")[1] for line in open(os.path.join(installed, "AMR_CDS.fa")) if line.startswith(">")]
        check(len(cds) == len(set(cds)) == len({n for n, _ in genes}) and "OqxA_1_EU370913" in cds,
              "every gene once under its own name, OqxA of two files too: %d entries, %d names"
              % (len(cds), len({n for n, _ in genes})))
        proteins = make_database.read_fasta(os.path.join(installed, "AMRProt.fa"))
        check(all(p.endswith("*") and "*" not in p[:-1] for _, p in proteins), "every protein ends with its stop")
        checked = subprocess.run([sys.executable, os.path.join(HERE, "tools", "markerhunt", "scripts",
                                                                "check_database.py"),
                                  os.path.join(bin_dir, "markerhunt"), installed, "2"], capture_output=True, text=True)
        check(checked.returncode == 0 and "%d proteins and " % len(proteins) in checked.stdout
              and " genes checked, 0 faults" in checked.stdout,
              "the finder reads every entry and finds each gene as an exact copy: " + checked.stdout[-2000:] +
              checked.stderr[-2000:])

        check_catches_second_entry(bin_dir, release, scratch)

        # One protein, one name: no protein twice, the shared ones named as the rule says.
        check(len({p for _, p in proteins}) == len(proteins), "no protein has two entries")
        catalog = read_catalog(os.path.join(installed, "ReferenceGeneCatalog.txt"))
        shared = {r["allele"]: r["synonyms"] for r in catalog if r["synonyms"]}
        for name, synonyms in (("blaTEM-1", "blaTEM-1A,blaTEM-1B,blaTEM-1C,blaTEM-1D"),
                               ("blaTEM-52", "blaTEM-52,blaTEM-52B,blaTEM-52C"),
                               ("blaIMP-4/blaIMP-26", "blaIMP-4,blaIMP-26"),
                               ("blaGOB-16/blaGOB-17", "blaGOB-16,blaGOB-17"),
                               ("blaOXY-2-4/blaOXY-2-5", "blaOXY-2-4,blaOXY-2-5")):
            check(shared.get(name) == synonyms, "%s shared by %s: %s" % (name, synonyms, shared.get(name)))
        names = entry_names(genes, proteins, make_database.protein_of)
        check_shared_genes(bin_dir, installed, scratch, genes, read_fasta(ASSEMBLY)[0][1])
        check_genes_of_several_rows(make_database, bin_dir, installed, scratch, genes, read_fasta(ASSEMBLY)[0][1])
        if os.path.isfile(TEM_GENOME):
            check_tem_genome(bin_dir, installed, scratch, genes)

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
        by_allele = {r["allele"]: r for r in catalog}
        for gene, gene_id in sorted(exact.items()):
            name = names[gene_id] or gene
            check(gene == name or gene in by_allele.get(name, {}).get("synonyms", "").split(","),
                  "%s is named %s, which claims it" % (gene, name))
            check(name in found, "%s reported as %s (reported: %s)" % (gene, name, sorted(found)))
            if name in found:
                klass, _ = make_database.class_and_subclass(phenotypes.get(gene_id, {}))
                check(found[name]["Class"] == klass, "%s class %s, not %s" % (gene, klass, found[name]["Class"]))
                if make_database.protein_of(dict(genes)[gene_id]):
                    check_exact(found[name], lengths)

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
