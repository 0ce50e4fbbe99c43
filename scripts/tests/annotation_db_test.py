#!/usr/bin/env python3
"""The annotation database build: the folder it makes has the layout the annotation cascade
discovers, and the annotation program names a resistance gene from it.

Usage: annotation_db_test.py BIN_FOLDER [DATABASE_FOLDER]

Builds the folder under a path holding a space (or takes DATABASE_FOLDER, which the suite has
built once from the same programs under such a path for this case and the chain's bundle), checks its files (the named proteins hold every
resistance protein, once each, and, as hypothetical proteins, proteins of the data packages'
genomes only), then annotates a small genome (the first 30 kb of the demo reference's largest
plasmid with the ResFinder mecA, blaTEM-1B and blaTEM-1A genes put after them) with --dbdir and the
Klebsiella genus set: the program's log
counts the discovered stages; mecA, long enough for the resistance protein stage's E-value limit
(1e-300), is named by that stage, and blaTEM-1B and blaTEM-1A, too short for it, by the
named-protein stage at gene level (blaTEM: the TEM alleles are a few residues apart, and the
stage's first hit could be any of them), as exact blaKPC-2, blaTEM-116, blaOXA-94, blaACT-2 and
qnrB58 are, which a neighbour's entry named before; alleles of one enzyme class a few residues
apart are titled by their class (aac(3)-II, aph(3')-III, aph(3')-VI, aac(3)-VIII, aac(6')-Ib), never
by their site alone. Every family profile carries trusted and noise
cut-offs. Before all that, the build's rules are tried on small cases (rules below).
"""
import importlib.machinery
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REFERENCE = "/usr/share/unicycler-data/sample_data/reference.fasta"
TEM = "blaTEM-1B_1_AY458016"
TEM_A = "blaTEM-1A_1_HM749966"
MECA = "mecA_1_NC_002745"
# Exact alleles that a neighbour one residue away named before (blaKPC-18, blaTEM-229, blaOXA-315,
# blaACT-3, qnrB18), with the gene name their entries now carry.
NEIGHBOURS = [("blaKPC-2_1_AY034847", "blaKPC"), ("blaTEM-116_1_AY425988", "blaTEM"),
              ("blaOXA-94_1_DQ519088", "blaOXA"), ("blaACT-2_1_AM076977", "blaACT"), ("qnrB58_1_JX259319", "qnrB")]
# Alleles of one class titled at gene level, with the class their entries now carry.
CLASS_TITLES = [("aac(3)-IIa_1_X51534", "aac(3)-II"), ("aac(3)-IId_1_EU022314", "aac(3)-II"),
                ("aac(3)-IIe_1_EU022315", "aac(3)-II"), ("aph(3')-IIIa_1_AF330699", "aph(3')-III"),
                ("aph(3')-VIa_1_X07753", "aph(3')-VI"), ("aac(3)-VIIIa_1_M55426", "aac(3)-VIII"),
                ("aac(6')-Ib-cr_1_DQ303918", "aac(6')-Ib"), ("aac(6')Ib-cr_3_EF210035", "aac(6')-Ib")]
# The script itself, for the rules it builds by.
BUILD = importlib.machinery.SourceFileLoader("build_annotation_db",
                                             os.path.join(HERE, "scripts", "build-annotation-db")).load_module()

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


def rules():
    """The build's rules on small cases: the name of a protein that several alleles encode, what a
    name names, the pairs of proteins a few residues apart and the gene-level names they give, one
    entry per protein, the choice of decoys, and what a virulence entry is."""
    for names, shared in [
            (["blaTEM-1A", "blaTEM-1B", "blaTEM-1D"], "blaTEM-1"),
            (["blaTEM-52", "blaTEM-52B", "blaTEM-52C"], "blaTEM-52"),
            (["aadA1", "aadA1b"], "aadA1"),
            (["blaGOB-16", "blaGOB-17"], "blaGOB"),  # 1 of 16 and 17 is no name
            (["blaIMP-26", "blaIMP-4"], "blaIMP"),
            (["blaOXY-2-4", "blaOXY-2-5"], "blaOXY-2"),
            (["qnrB76", "qnrB9"], "qnrB"),
            (["tet(O/W)-1", "tet(O/W)-2"], "tet(O/W)"),
            # The class in roman numerals stays; the allele's letters go.
            (["aac(3)-IIa", "aac(3)-IId"], "aac(3)-II"),
            (["aac(3)-IIa", "aac(3)-IIe"], "aac(3)-II"),
            (["aph(3')-III", "aph(3')-IIIa"], "aph(3')-III"),
            (["aph(3')-VI", "aph(3')-VIa"], "aph(3')-VI"),
            (["aac(3)-VIII", "aac(3)-VIIIa"], "aac(3)-VIII"),
            (["aac(6')-Ib", "aac(6')-Ib-Hangzhou", "aac(6')-Ib-cr", "aac(6')-Ib11", "aac(6')-Ib3", "aac(6')Ib-cr"],
             "aac(6')-Ib"),  # aac(6')Ib-cr is aac(6')-Ib-cr spelled without its hyphen
            (["aac(6')-Ib", "aac(6')-Iaa"], "aac(6')-I"),  # class I; b and aa share no letter
            (["aac(6')-Ii", "aac(6')-Iid"], "aac(6')-I"),  # a cut allele word, the class kept
            (["aac(3)-IIa", "aac(3)-IIIa"], "aac(3)"),  # II and III: a class cut in two
            (["aac(3)-Ia", "aac(3)-IIa"], "aac(3)"),
            (["aac(3)-IVa", "aac(3)-IXa"], "aac(3)"),
            (["vga(A)", "vga(A)V", "vga(A)LC"], "vga(A)"),
            (["blaDHA-21", "blaMOR"], "blaDHA/blaMOR"),  # nothing shared but "bla"
            (["tet(M)", "tet(S/M)"], "tet(M)/tet(S/M)"),  # "tet(" names no gene
            (["qacA", "qacA4", "qacB"], "qacA/qacB"),
            (["blaKPC-2", "blaKPC-18", "blaKPC-3"], "blaKPC"),
            (["sul1", "sul1"], "sul1")]:
        check(BUILD.shared_name(names) == shared, f"shared name of {names}: {BUILD.shared_name(names)}")
    grouped = BUILD.group_identical([("blaTEM-1B_1_AY458016", "MSIQ"), ("blaTEM-1A_1_HM749966", "MSIQ"),
                                     ("blaTEM-2_1_X54606", "MSIK"), ("blaZ_55_X", "MKKL"), ("blaZ_57_Y", "MKKL"),
                                     ("blaTEM-1D_1_AF188200", "MSIQ"), ("blaIMP-4_1_X", "MSKL"),
                                     ("blaIMP-26_1_Y", "MSKL"), ("blaIMP-6_1_X", "MSKV"), ("blaIMP-60_1_Y", "MSKV")])
    check([(i, g, s) for i, g, s, _ in grouped] ==
          [("blaTEM-1_group", "blaTEM-1", "MSIQ"), ("blaTEM-2_1_X54606", "blaTEM-2", "MSIK"),
           ("blaZ_55_X", "blaZ", "MKKL"), ("blaIMP_group", "blaIMP", "MSKL"), ("blaIMP_group_2", "blaIMP", "MSKV")],
          "one entry per protein, under the alleles' shared name: %s" % grouped)
    check(grouped[0][3] == ["blaTEM-1B_1_AY458016", "blaTEM-1A_1_HM749966", "blaTEM-1D_1_AF188200"],
          "the group keeps its alleles")
    # A name is the allele's own or its gene's, never another allele's.
    for name, allele, names in [("blaKPC", "blaKPC-2", True), ("blaKPC-2", "blaKPC-2", True),
                                ("blaKPC-18", "blaKPC-2", False), ("blaKPC-1", "blaKPC-18", False),
                                ("qnrB", "qnrB58", True), ("qnrB1", "qnrB18", False),
                                ("blaOXA", "blaOXA-94", True), ("blaOXA-9", "blaOXA-94", False),
                                ("aac(6')", "aac(6')-Ib-cr", True), ("aph(3')-III", "aph(3')-IIIa", True),
                                ("aac(3)-II", "aac(3)-IIa", True), ("aac(3)-II", "aac(3)-IIIa", False),
                                ("aac(3)-I", "aac(3)-IIa", False), ("aac(3)-IIa", "aac(3)-IIab", False),
                                ("aac(6')-Ib", "aac(6')Ib-cr", True), ("aac(6')-Ib", "aac(6')-Ib3", True),
                                ("aac(6')-Ib", "aac(6')-Ib'", False),
                                ("aadA/ant(3'')", "ant(3'')-Ia", True), ("tet(M)/tet(S/M)", "tet(S/M)", True),
                                ("tet(O/W)", "tet(O)", False)]:
        check(BUILD.names_allele(name, allele) == names, f"{name} names {allele}: {not names}")
    # Pairs a few residues apart over the shorter: a substitution, a protein within a longer one,
    # an insertion; not two proteins of the same length too far apart, nor a protein within one
    # fused to another gene (the longer twice as long).
    core = "MRYIRLCIISLLATLPLAVHASPQPLEQIKLSESQLSGRVGMIEMDLASGRTLTAWRADERFPMMSTFKVVLCGAVLARVDAGDEQLERKIHYRQQDLVDYSPVSEKHLADGMTVGELCAAAITMSDNSAANLLLATVGGPAGLTAFLRQIGDNVTRLDRWETELNEALPGDARDTTTPASMAATLRKLLTSQRLSARSQRQLLQWMVDDRVAGPLIRSVLPAGWFIADKTGAGERGARGIVALLGPNNKAERIVVIYLRDTPASMAERNQQIAGIGAALIEHWQR"
    proteins = [("a", core), ("b", core[:100] + "W" + core[101:]), ("c", core[20:]),
                ("d", core[:150] + "GGG" + core[150:]), ("e", core[:60] + "WWWWWWW" + core[67:]),
                ("f", core + ("ACDEFGHIKLMNPQRSTVWY" * 13)[:250])]
    pairs = BUILD.near_pairs(proteins, 5)
    check(pairs == {(0, 1): 1, (0, 2): 0, (1, 2): 1, (0, 3): 0, (1, 3): 1, (2, 3): 0, (0, 5): 0, (1, 5): 1, (3, 5): 3,
                    (2, 5): 0},
          "pairs within five residues: %s" % pairs)
    alike, within = BUILD.allele_pairs(proteins, pairs)
    check(alike == [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)] and within == set(),
          "alleles: %s, within a fused protein: %s" % (alike, within))
    check(BUILD.allele_pairs(proteins, {(0, 5): 0, (4, 5): 2}) == ([], {0, 4}), "within a fused protein")
    # The groups they make: alleles of two names a residue apart share the gene's name, a lone
    # allele keeps its own, and a group of one name keeps it.
    amr = [("blaKPC-2_1_X", "blaKPC-2", core), ("blaKPC-18_1_Y", "blaKPC-18", core[:100] + "W" + core[101:]),
           ("blaKPC-5_1_Z", "blaKPC-5", core[:60] + "WWWWWWW" + core[67:]), ("sul1_1_X", "sul1", "M" * 60),
           ("sul1_2_Y", "sul1", "M" * 59 + "K")]
    alleles = {ident: [gene] for ident, gene, _ in amr}
    names, groups = BUILD.gene_level_names(amr, alleles, [(0, 1), (3, 4)])
    check(names == {"blaKPC-2_1_X": "blaKPC", "blaKPC-18_1_Y": "blaKPC", "blaKPC-5_1_Z": "blaKPC-5",
                    "sul1_1_X": "sul1", "sul1_2_Y": "sul1"} and groups == [("blaKPC", ["blaKPC-18", "blaKPC-2"])],
          "gene-level names: %s %s" % (names, groups))
    # first: protein -> its first hit in the named-protein set (subject, identity, aligned, qlen,
    # slen); hits: protein -> its hits among the resistance and virulence entries.
    flagged = {"mcr-8_1", "qacE_1", "tet(L)_1", "ICEKp10_0073"}
    first = {"pet": ("mcr-8_1", 22.5, 506, 577, 565),    # a distant transferase: decoy
             "fabF": ("ICEKp10_0073", 38.7, 494, 1293, 1598),  # a virulence entry's distant kin: decoy
             "tetL": ("tet(L)_1", 99.0, 458, 458, 458),  # the gene itself: keeps its name
             "short": ("qacE_1", 95.0, 60, 110, 110),    # near over a part only: decoy
             "kin": ("qacE_1", 46.0, 110, 110, 110),     # distant first, but close to another entry
             "other": ("rpoB_1", 30.0, 500, 1300, 1340)}  # not a flagged entry
    hits = {"kin": [("qacE_1", 46.0, 110, 110, 110), ("tet(L)_1", 85.0, 108, 110, 112)]}
    check(BUILD.decoy_choice(first, hits, flagged) == {"pet", "fabF", "short"},
          "decoys: %s" % sorted(BUILD.decoy_choice(first, hits, flagged)))
    check(BUILD.close(80.0, 80, 100, 90) and not BUILD.close(79.9, 100, 100, 100) and not BUILD.close(90, 79, 100, 90),
          "close: 80 % identity over 80 % of the longer")
    loci = {"ybtE", "iroN", "clbI"}
    for gene, product, virulent in [("ybtE", "YbtE yersiniabactin siderophore biosynthetic protein", True),
                                    ("", "ClbI polyketide synthase", True), ("ybtE_2", "", True),
                                    ("", "iron transport system ATP-binding component", False),
                                    ("int", "integrase", False)]:
        check(BUILD.is_virulence(gene, product, loci) == virulent, f"virulence entry {gene!r} {product!r}")
    check(BUILD.search_id("gi|49175990|ref|NC_000913.2|_453") == "gi_49175990_ref_NC_000913.2__453",
          "a contig's name as an identifier the search reports whole")


def main():
    rules()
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
        tags = tuple(tag + "_" for tag, _, _, _ in BUILD.GENOMES)
        check(unnamed and all(name.startswith(tags) for name in unnamed),
              "the named-protein set's hypothetical proteins are proteins of the data packages' genomes")
        # The search reports a subject's identifier up to its first "|": every identifier of every
        # searched set is read whole, the genome proteins named after contigs such as
        # gi|49175990|ref|NC_000913.2| included (they came back as "<tag>_gi", the rest of the title
        # taken for an EC number).
        for f in ("kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot", "genus/Klebsiella"):
            cut = [name for name in read_fasta(os.path.join(out, f)) if "|" in name]
            check(not cut, "%s: no identifier the search would cut: %s" % (f, cut[:3]))
        contig_named = [name for name in unnamed if "_gi_" in name][:20]
        check(contig_named, "genome proteins named after gi| contigs are in the named-protein set")
        query = os.path.join(scratch, "contig-named.faa")
        with open(query, "w") as f:
            f.writelines(">%s\n%s\n" % (name, sprot[name]) for name in contig_named)
        found = subprocess.run([os.path.join(bin_dir, "lsearchp"), "--query", query, "--db",
                                os.path.join(out, "kingdom/Bacteria/sprot"), "--outfmt", "6"],
                               capture_output=True, text=True)
        reported = {}
        for row in found.stdout.splitlines():
            reported.setdefault(row.split("\t")[0], set()).add(row.split("\t")[1])
        missed = [name for name in contig_named if name not in reported.get(name, ())]
        check(found.returncode == 0 and not missed, "each finds itself under its whole identifier: %s %s" %
              (missed[:3], sorted(reported.get(missed[0], ()))[:3] if missed else ""))
        # One entry per protein: the four blaTEM-1 alleles encode one. The TEM alleles are a few
        # residues apart, so it is named at gene level, as KPC, OXA-51-like, ACT and qnrB alleles
        # are, and in both stages.
        titles = [line[1:].rstrip("\n") for line in open(os.path.join(out, "kingdom/Bacteria/sprot"))
                  if line.startswith(">")]
        amr_titles = [line[1:].rstrip("\n") for line in open(os.path.join(out, "kingdom/Bacteria/AMR"))
                      if line.startswith(">")]
        check(len(set(sprot.values())) == len(sprot), "no protein twice in the named-protein set")
        check("blaTEM-1_group ~~~blaTEM~~~blaTEM resistance protein" in titles and
              not any(re.search(r"~~~blaTEM-1[A-D]?~~~", t) for t in titles), "blaTEM-1 is one entry: blaTEM")
        for allele, gene in NEIGHBOURS + [("blaKPC-18_1_KT884517", "blaKPC"), ("mecA_1_NC_002745", "mecA")]:
            title = f"{allele} ~~~{gene}~~~{gene} resistance protein"
            check(title in titles and title in amr_titles, "titled " + title)
        # Alleles of one class a few residues apart are titled by their class, never by their
        # site alone (aac(3) would claim every aac(3) class at once).
        for allele, gene in CLASS_TITLES:
            title = f"{allele} ~~~{gene}~~~{gene} resistance protein"
            check(title in titles and title in amr_titles, "titled " + title)
        bare = [t for t in amr_titles if re.search(r"~~~(aac\(3\)|aac\(6'\)|aph\(3'\))~~~", t)]
        check(not bare, "no entry titled by a site without its class: %s" % bare[:5])
        check(sorted(os.listdir(os.path.join(out, "hmm"))) ==
              ["HAMAP.hmm", "HAMAP.hmm.p3f", "HAMAP.hmm.p3i", "HAMAP.hmm.p3m", "HAMAP.hmm.p3p"],
              "hmm holds one pressed library")

        # A small genome carrying the gene, after a stop codon in frame so that the gene finder
        # cannot run it upstream.
        plasmid = max(read_fasta(REFERENCE).values(), key=len)
        genes = read_fasta("/usr/share/resfinder/db/beta-lactam.fsa")
        genes.update(read_fasta("/usr/share/resfinder/db/quinolone.fsa"))
        meca, tem, tem_a = genes[MECA].upper(), genes[TEM].upper(), genes[TEM_A].upper()
        genome = os.path.join(scratch, "genome.fna")
        sequence = (plasmid[:30000] + "TAA" + meca + plasmid[30000:31000] + "TAA" + tem + plasmid[31000:33000] +
                    "TAA" + tem_a + plasmid[33000:34000])
        neighbour_ends = []
        for k, (allele, _) in enumerate(NEIGHBOURS):
            sequence += "TAA" + genes[allele].upper()
            neighbour_ends.append(len(sequence))
            sequence += plasmid[34000 + 1000 * k:35000 + 1000 * k]
        with open(genome, "w") as f:
            f.write(">contig_1\n" + sequence + "\n")
        run = subprocess.run([os.path.join(bin_dir, "annotwell"), "--outdir", os.path.join(scratch, "ann"),
                              "--prefix", "T", "--dbdir", out, "--usegenus", "--genus", "Klebsiella", "--norrna",
                              "--cpus", "4", genome], capture_output=True, text=True)
        check(run.returncode == 0, "annotwell ends with 0: " + run.stderr[-2000:])
        # IS, AMR, sprot, the profile library and the Klebsiella genus set.
        check("Annotation cascade: 5 databases" in run.stderr, "five stages discovered")
        gff = open(os.path.join(scratch, "ann", "T.gff")).read() if run.returncode == 0 else ""
        # The gene finder may pick a later start; the stop codon is the gene's own.
        def cds_ending(end, start=None):
            found = [line.split("\t") for line in gff.splitlines()
                     if "\tCDS\t" in line and line.split("\t")[4] == str(end) and line.split("\t")[6] == "+"]
            check(len(found) == 1, f"one CDS ends at {end}")
            if start is not None:
                return (found[0][8], found[0][3] == str(start)) if found else ("", False)
            return found[0][8] if found else ""

        attrs = cds_ending(30000 + 3 + len(meca))
        check("product=mecA resistance protein" in attrs and "gene=mecA;" in attrs, "mecA named: " + attrs)
        check("similar to AA sequence:BARRGD:mecA" in attrs, "by the resistance protein stage: " + attrs)
        # blaTEM-1B and blaTEM-1A encode one protein, which is named at gene level (blaTEM), never
        # after one allele; the annotation program numbers the repeated name. The gene finder may
        # start one later: several TEM alleles share that shorter protein, and any of them names
        # it, under the same gene name.
        tem_end = 30000 + 3 + len(meca) + 1000 + 3 + len(tem)
        whole = 0
        for allele, end, length in (("blaTEM-1B", tem_end, len(tem)),
                                    ("blaTEM-1A", tem_end + 2000 + 3 + len(tem_a), len(tem_a))):
            attrs, at_start = cds_ending(end, end - length + 1)
            whole += at_start
            check(re.search(r"product=blaTEM resistance protein(;|$)", attrs) and re.search(r"gene=blaTEM(_\d)?;", attrs),
                  allele + " named blaTEM: " + attrs)
            check(("similar to AA sequence:UniProtKB:blaTEM-1_group" if at_start else
                   "similar to AA sequence:UniProtKB:blaTEM-") in attrs, "by the named-protein stage: " + attrs)
        check(whole >= 1, "one of the blaTEM-1 genes called whole")
        # The exact alleles that a neighbour named before carry their gene's name.
        for (allele, gene), end in zip(NEIGHBOURS, neighbour_ends):
            attrs, at_start = cds_ending(end, end - len(genes[allele]) + 1)
            check(at_start, allele + " called from its own start")
            check(re.search(rf"product={re.escape(gene)} resistance protein(;|$)", attrs) and
                  re.search(rf"gene={re.escape(gene)}(_\d)?;", attrs), f"{allele} named {gene}: {attrs}")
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
