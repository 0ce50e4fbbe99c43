#!/usr/bin/env python3
"""Builds mutscan's mutation database from the Debian data packages and the literature.

Usage: make_database.py KLEBORATE_DATA RAGOUT_EXAMPLES OUT_FOLDER
       make_database.py --check DATABASE_FOLDER

KLEBORATE_DATA is the data folder of the kleborate package (its QRDR_120.fasta, MgrB_and_PmrB.fasta
and OmpK.fasta); RAGOUT_EXAMPLES the examples folder of ragout-examples (E.Coli/references and
S.Aureus/references hold complete genomes). OUT_FOLDER receives, in the layout mutscan reads:

  config                     the species folders, one line each (prefix, name, genes)
  version.txt                what the database is and where each part comes from
  <species>/genes.txt        the reference genes, one name a line
  <species>/<gene>.fsa       the reference sequence of each gene
  <species>/phenotypes.txt   the known resistance mutations (MUTATIONS below)

with the species folders under the keys the engine gives mutscan: "klebsiella" (gyrA and parC,
their first 120 codons as kleborate ships them; mgrB, pmrB, ompK35, ompK36 whole),
"escherichia_coli" (gyrA and parC of E. coli K-12 MG1655) and "staphylococcus_aureus" (gyrA and
grlA of S. aureus N315). The E. coli and S. aureus genes are found in the genomes by this script:
every open reading frame of the six frames that shares words with kleborate's GyrA and ParC QRDR
proteins is aligned with both; the two frames that score best together are the two genes (the
gyrase the one that takes GyrA), each read from the start codon near the place of the Klebsiella
protein's first residue at which every position of the table holds its wild-type amino acid, to
its stop codon. The build stops unless each gene translates whole (a start, no stop before its
last codon), aligns far above any other protein and has one such start codon.

The table names no publication number: the literature below gives the facts, not the numbers,
and a number that no source gives would reach every result. The PMID column (10) is left empty,
as the phenotype table allows, and the Notes column (12) names the sources. The check (--check,
run after every build) refuses a database whose table carries a publication number, a position
that is not its gene's wild type or a gene without its sequence.
"""
import gzip
import itertools
import os
import shutil
import sys

CODON = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
BASE = {"T": 0, "C": 1, "A": 2, "G": 3}
STARTS = ("ATG", "GTG", "TTG")
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")
VERSION = "1"
# A reading frame is aligned when it shares this many four-residue words with the QRDR
# proteins (the topoisomerases share 30 to 120, other proteins under 16); a gene's alignment
# must score this much (other proteins score under 50).
MIN_WORDS = 20
MIN_SCORE = 100

# Sources of the table (the Notes column names them by these keys).
SOURCES = {
    "Yoshida1990": "Yoshida H, Bogaki M, Nakamura M, Nakamura S. Quinolone resistance-determining region in the "
                   "DNA gyrase gyrA gene of Escherichia coli. Antimicrob Agents Chemother 1990;34:1271-1272",
    "Vila1994": "Vila J, Ruiz J, Marco F, et al. Association between double mutation in gyrA gene of "
                "ciprofloxacin-resistant clinical isolates of Escherichia coli and MICs. Antimicrob Agents "
                "Chemother 1994;38:2477-2479",
    "Heisig1996": "Heisig P. Genetic evidence for a role of parC mutations in development of high-level "
                  "fluoroquinolone resistance in Escherichia coli. Antimicrob Agents Chemother 1996;40:879-885",
    "Vila1996": "Vila J, Ruiz J, Goni P, Jimenez de Anta MT. Detection of mutations in parC in quinolone-resistant "
                "clinical isolates of Escherichia coli. Antimicrob Agents Chemother 1996;40:491-493",
    "Sreedharan1990": "Sreedharan S, Oram M, Jensen B, Peterson LR, Fisher LM. DNA gyrase gyrA mutations in "
                      "ciprofloxacin-resistant strains of Staphylococcus aureus: close similarity with quinolone "
                      "resistance mutations in Escherichia coli. J Bacteriol 1990;172:7260-7262",
    "Ito1994": "Ito H, Yoshida H, Bogaki-Shonai M, et al. Quinolone resistance mutations in the DNA gyrase gyrA "
               "and gyrB genes of Staphylococcus aureus. Antimicrob Agents Chemother 1994;38:2014-2023",
    "Ferrero1995": "Ferrero L, Cameron B, Crouzet J. Analysis of gyrA and grlA mutations in stepwise-selected "
                   "ciprofloxacin-resistant mutants of Staphylococcus aureus. Antimicrob Agents Chemother "
                   "1995;39:1554-1558",
    "Ng1996": "Ng EY, Trucksis M, Hooper DC. Quinolone resistance mutations in topoisomerase IV: relationship to "
              "the flqA locus and genetic evidence that topoisomerase IV is the primary target and DNA gyrase is "
              "the secondary target of fluoroquinolones in Staphylococcus aureus. Antimicrob Agents Chemother "
              "1996;40:1881-1888",
    "Deguchi1997": "Deguchi T, Fukuoka A, Yasuda M, et al. Alterations in the GyrA subunit of DNA gyrase and the "
                   "ParC subunit of topoisomerase IV in quinolone-resistant clinical isolates of Klebsiella "
                   "pneumoniae. Antimicrob Agents Chemother 1997;41:699-701",
    "Jayol2014": "Jayol A, Poirel L, Brink A, et al. Resistance to colistin associated with a single amino acid "
                 "change in protein PmrB among Klebsiella pneumoniae isolates of worldwide origin. Antimicrob "
                 "Agents Chemother 2014;58:4762-4766",
    "Cannatelli2014": "Cannatelli A, Giani T, D'Andrea MM, et al. MgrB inactivation is a common mechanism of "
                      "colistin resistance in KPC-producing Klebsiella pneumoniae of clinical origin. Antimicrob "
                      "Agents Chemother 2014;58:5696-5703",
    "Tsai2011": "Tsai YK, Fung CP, Lin JC, et al. Klebsiella pneumoniae outer membrane porins OmpK35 and OmpK36 "
                "play roles in both antimicrobial resistance and virulence. Antimicrob Agents Chemother "
                "2011;55:1485-1493",
}

QUINOLONES = "Nalidixic acid,Ciprofloxacin"
# Species key -> (name, [(gene, position, wild type, alternatives, drugs, mechanism, sources)]).
# Only the classic quinolone resistance-determining region changes, each reported in the sources
# named, the colistin change of PmrB and, as stop-codon lines (position 0, see STOP_CODONS), the
# loss of MgrB and of the two porins.
MUTATIONS = {
    "escherichia_coli": ("Escherichia coli", [
        ("gyrA", 83, "S", "L,W", QUINOLONES, "target alteration", "Yoshida1990, Vila1994"),
        ("gyrA", 87, "D", "N,G,Y", QUINOLONES, "target alteration", "Yoshida1990, Vila1994"),
        ("parC", 80, "S", "I,R", "Ciprofloxacin", "target alteration", "Heisig1996, Vila1996"),
        ("parC", 84, "E", "K,G", "Ciprofloxacin", "target alteration", "Heisig1996, Vila1996"),
    ]),
    "staphylococcus_aureus": ("Staphylococcus aureus", [
        ("gyrA", 84, "S", "L", "Ciprofloxacin", "target alteration", "Sreedharan1990, Ito1994"),
        ("gyrA", 88, "E", "K", "Ciprofloxacin", "target alteration", "Ito1994"),
        ("grlA", 80, "S", "F,Y", "Ciprofloxacin", "target alteration", "Ferrero1995, Ng1996"),
        ("grlA", 84, "E", "K", "Ciprofloxacin", "target alteration", "Ng1996"),
    ]),
    "klebsiella": ("Klebsiella pneumoniae", [
        ("gyrA", 83, "S", "F,I,L,Y", QUINOLONES, "target alteration", "Deguchi1997"),
        ("gyrA", 87, "D", "A,G,N", QUINOLONES, "target alteration", "Deguchi1997"),
        ("parC", 80, "S", "I,R", "Ciprofloxacin", "target alteration", "Deguchi1997"),
        ("parC", 84, "E", "K", "Ciprofloxacin", "target alteration", "Deguchi1997"),
        ("pmrB", 157, "T", "P", "Colistin", "two-component system", "Jayol2014"),
    ]),
}
# Genes in which any premature stop codon is resistance (the finder's stop-codon lines): the
# finder reads a position on every line and looks only at the gene on these, so they carry 0, a
# codon that no gene has, and name no single position. The finder prints a stop codon's drugs as
# the line writes them, so they are written as it prints the others (", " between them).
STOP_CODONS = {
    "klebsiella": [
        ("mgrB", "Colistin", "loss of the PhoPQ regulator", "Cannatelli2014"),
        ("ompK35", "Carbapenem, Cephalosporin", "porin loss (reduced susceptibility)", "Tsai2011"),
        ("ompK36", "Carbapenem, Cephalosporin", "porin loss (reduced susceptibility)", "Tsai2011"),
    ],
}
# kleborate's files: gene name -> (file, record).
KLEBSIELLA_GENES = [
    ("gyrA", "QRDR_120.fasta", "GyrA"),
    ("parC", "QRDR_120.fasta", "ParC"),
    ("mgrB", "MgrB_and_PmrB.fasta", "mgrB"),
    ("pmrB", "MgrB_and_PmrB.fasta", "pmrB"),
    ("ompK35", "OmpK.fasta", "OmpK35"),
    ("ompK36", "OmpK.fasta", "OmpK36"),
]
# Genes found in a genome: species -> (genome, [(gene, Klebsiella record it is found with)]).
GENOME_GENES = {
    "escherichia_coli": ("E.Coli/references/MG1655-K12.fasta.gz", [("gyrA", "GyrA"), ("parC", "ParC")]),
    "staphylococcus_aureus": ("S.Aureus/references/N315.fasta.gz", [("gyrA", "GyrA"), ("grlA", "ParC")]),
}
HEADER = ("#Gene_ID\tGene_name\tNo_of_mutations\tCodon_pos\tRef_nuc\tRef_codon\tRes_codon\tRes_nuc\tResistance\t"
          "PMID\tMechanism\tNotes\n")


def read_fasta(path):
    records, name, parts = [], None, []
    opener = gzip.open if path.endswith(".gz") else open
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


def translate(dna):
    out = []
    for i in range(0, len(dna) - 2, 3):
        a, b, c = BASE.get(dna[i]), BASE.get(dna[i + 1]), BASE.get(dna[i + 2])
        out.append("X" if a is None or b is None or c is None else CODON[16 * a + 4 * b + c])
    return "".join(out)


def reverse_complement(dna):
    return dna.translate(COMPLEMENT)[::-1]


def local_alignment(query, subject):
    """Best local alignment of two proteins (match 5, mismatch -3, gap -8): its score, the first
    aligned index of each and the number of identical aligned residues."""
    best, best_end = 0, None
    rows = len(query) + 1
    prev = [0] * (len(subject) + 1)
    # Per cell: score, start in query, start in subject, identities (kept along the best path).
    prev_info = [None] * (len(subject) + 1)
    for i in range(1, rows):
        cur = [0] * (len(subject) + 1)
        cur_info = [None] * (len(subject) + 1)
        qi = query[i - 1]
        for j in range(1, len(subject) + 1):
            same = qi == subject[j - 1]
            diag = prev[j - 1] + (5 if same else -3)
            up = prev[j] - 8
            left = cur[j - 1] - 8
            score = max(0, diag, up, left)
            if score == 0:
                continue
            if score == diag:
                info = prev_info[j - 1] or (i - 1, j - 1, 0)
                info = (info[0], info[1], info[2] + same)
            elif score == up:
                info = prev_info[j]
            else:
                info = cur_info[j - 1]
            cur[j], cur_info[j] = score, info
            if score > best:
                best, best_end = score, info
        prev, prev_info = cur, cur_info
    if best_end is None:
        return 0, None, None, 0
    return best, best_end[0], best_end[1], best_end[2]


def open_reading_frames(genome, min_length=200):
    """(strand text, DNA offset of the first codon, protein up to its stop) of every stretch
    between stops of the six frames, at least min_length residues long."""
    for strand in (genome, reverse_complement(genome)):
        for frame in range(3):
            protein = translate(strand[frame:])
            start = 0
            for piece in protein.split("*"):
                if len(piece) >= min_length:
                    yield strand, frame + 3 * start, piece
                start += len(piece) + 1


def find_genes(genome_records, wanted, queries, species):
    """The coding sequences of the genes of wanted ([(gene, Klebsiella record)]) in a genome, as
    described in the module's text: {gene: (DNA, identical residues)}."""
    words = {p[i:i + 4] for p in queries.values() for i in range(len(p) - 3)}
    candidates = []
    for _, genome in genome_records:
        for strand, offset, protein in open_reading_frames(genome):
            if sum(protein[i:i + 4] in words for i in range(len(protein) - 3)) >= MIN_WORDS:
                scores = {record: local_alignment(query, protein) for record, query in queries.items()}
                candidates.append((strand, offset, protein, scores))
    # The frames go to the genes together: S. aureus GrlA is closer to the Klebsiella GyrA QRDR
    # than to its ParC, so each gene alone would take the gyrase.
    best, best_total = None, -1
    for chosen in itertools.permutations(range(len(candidates)), len(wanted)):
        total = sum(candidates[c][3][record][0] for c, (_, record) in zip(chosen, wanted))
        if total > best_total:
            best, best_total = chosen, total
    if best is None:
        sys.exit("make_database.py: %s: fewer reading frames like the topoisomerases than genes" % species)
    found = {}
    for c, (gene, record) in zip(best, wanted):
        strand, offset, protein, scores = candidates[c]
        score, qi, si, same = scores[record]
        label = "%s %s" % (species, gene)
        if score < MIN_SCORE:
            sys.exit("make_database.py: %s: its best reading frame scores %d against %s" % (label, score, record))
        # The start: a start codon near the place of the Klebsiella protein's first residue at
        # which every position of the table holds its wild type (the literature counts from it).
        expected = si - qi
        wild = [(position, aa) for g, position, aa, *_ in MUTATIONS[species][1] if g == gene]
        starts = []
        for k in range(max(0, expected - 10), min(len(protein), expected + 11)):
            if strand[offset + 3 * k:offset + 3 * k + 3] in STARTS and all(
                    k + position - 1 < len(protein) and protein[k + position - 1] == aa for position, aa in wild):
                starts.append(k)
        if len(starts) != 1:
            sys.exit("make_database.py: %s: %d start codons near its place give the wild type" % (label, len(starts)))
        dna = strand[offset + 3 * starts[0]:offset + 3 * len(protein) + 3]
        check_coding(dna, label)
        found[gene] = (dna, same)
    return found


def check_coding(dna, label):
    protein = translate(dna)
    if len(dna) % 3 or dna[:3] not in STARTS or not protein.endswith("*") or "*" in protein[:-1] or "X" in protein:
        sys.exit("make_database.py: %s is not one whole coding sequence" % label)


def table_lines(species, genes):
    """The phenotype table of a species, from MUTATIONS and STOP_CODONS, checked against the
    reference genes."""
    lines = [HEADER]
    for gene, position, wild, alternatives, drugs, mechanism, sources in MUTATIONS.get(species, ("", []))[1]:
        codon = genes[gene][3 * (position - 1):3 * position]
        if translate(codon) != wild:
            sys.exit("make_database.py: %s %s codon %d reads %s, not %s" % (species, gene, position,
                                                                          translate(codon), wild))
        # One line per alternative: the finder gives the i-th alternative of a line the i-th
        # publication of its PMID column, and "-" past the last, so a line of several would
        # show its first alternative with an empty reference and the others with "-".
        for alternative in alternatives.split(","):
            lines.append("\t".join([gene, gene, "1", str(position), codon, wild, alternative, "", drugs, "",
                                    mechanism, sources]) + "\n")
    stops = STOP_CODONS.get(species, [])
    if stops:
        lines.append("# Stop codon mutations: any premature stop codon in the gene\n")
        for gene, drugs, mechanism, sources in stops:
            lines.append("\t".join([gene, gene, "1", "0", "", "", "*", "", drugs, "", mechanism, sources]) + "\n")
    return lines


def package_version(root, package):
    """The Debian version of a data package unpacked below root, from its changelog."""
    for folder, _, names in os.walk(root):
        if "changelog.Debian.gz" in names and os.path.basename(folder) == package:
            with gzip.open(os.path.join(folder, "changelog.Debian.gz"), "rt") as f:
                first = f.readline()
            return first.split("(", 1)[1].split(")", 1)[0]
    return "unknown"


def build(kleborate, ragout, out):
    species_genes = {"klebsiella": {}}
    notes = []
    for gene, name, record in KLEBSIELLA_GENES:
        seqs = dict(read_fasta(os.path.join(kleborate, name)))
        species_genes["klebsiella"][gene] = seqs[record]
    qrdr = dict(read_fasta(os.path.join(kleborate, "QRDR_120.fasta")))
    queries = {name: translate(seq) for name, seq in qrdr.items()}
    for species, (genome, genes) in GENOME_GENES.items():
        found = find_genes(read_fasta(os.path.join(ragout, genome)), genes, queries, species)
        species_genes[species] = {}
        for gene, record in genes:
            dna, same = found[gene]
            species_genes[species][gene] = dna
            notes.append("%s %s: %d codons from %s, %d of the %d residues of kleborate's %s QRDR protein identical" %
                         (species, gene, len(dna) // 3, genome, same, len(queries[record]), record))
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    config = ["#db_prefix\tname\tdescription\n"]
    for species in ["escherichia_coli", "klebsiella", "staphylococcus_aureus"]:
        folder = os.path.join(out, species)
        os.makedirs(folder)
        genes = species_genes[species]
        with open(os.path.join(folder, "genes.txt"), "w") as f:
            f.write("".join(g + "\n" for g in genes))
        for gene, dna in genes.items():
            with open(os.path.join(folder, gene + ".fsa"), "w") as f:
                f.write(">%s\n%s\n" % (gene, "\n".join(dna[i:i + 60] for i in range(0, len(dna), 60))))
        with open(os.path.join(folder, "phenotypes.txt"), "w") as f:
            f.write("".join(table_lines(species, genes)))
        config.append("%s\t%s\t%s\n" % (species, MUTATIONS[species][0], ", ".join(genes)))
    with open(os.path.join(out, "config"), "w") as f:
        f.write("".join(config))
    with open(os.path.join(out, "version.txt"), "w") as f:
        f.write("orvan mutation database %s: quinolone resistance-determining region changes of E. coli, "
                "S. aureus and K. pneumoniae, and K. pneumoniae colistin and porin changes, from the literature "
                "(no publication numbers)\n" % VERSION)
        f.write("genes: kleborate %s data (Klebsiella), ragout-examples %s genomes (E. coli K-12 MG1655, "
                "S. aureus N315)\n" % (kleborate_version(kleborate), ragout_version(ragout)))
        f.write("".join(n + "\n" for n in notes))
        f.write("sources:\n" + "".join("  %s: %s\n" % item for item in SOURCES.items()))
    check(out)


def kleborate_version(kleborate):
    # .../kleborate/usr/lib/python3/dist-packages/kleborate/data -> .../kleborate/usr
    usr = os.path.abspath(os.path.join(kleborate, "..", "..", "..", "..", ".."))
    return package_version(usr, "kleborate")


def ragout_version(ragout):
    # .../ragout/usr/share/doc/ragout/examples -> .../ragout/usr/share/doc
    return package_version(os.path.abspath(os.path.join(ragout, "..", "..")), "ragout-examples")


def check(root):
    """Refuses a mutation database whose table names a publication number, a source not in
    SOURCES, a position whose reference codon is not the wild type written beside it, or a gene
    without its sequence."""
    problems = []
    for species in sorted(os.listdir(root)):
        folder = os.path.join(root, species)
        if not os.path.isdir(folder):
            continue
        with open(os.path.join(folder, "genes.txt")) as f:
            genes = [line.strip() for line in f if line.strip()]
        seqs = {}
        for gene in genes:
            path = os.path.join(folder, gene + ".fsa")
            if not os.path.isfile(path):
                problems.append("%s: no sequence for %s" % (species, gene))
                continue
            seqs[gene] = read_fasta(path)[0][1]
        with open(os.path.join(folder, "phenotypes.txt")) as f:
            for number, line in enumerate(f, 1):
                if line.startswith("#") or not line.strip():
                    continue
                fields = line.rstrip("\n").split("\t")
                where = "%s/phenotypes.txt line %d" % (species, number)
                if len(fields) != 12:
                    problems.append("%s: %d columns" % (where, len(fields)))
                    continue
                if fields[9].strip():
                    problems.append("%s: publication number %r that no source gives" % (where, fields[9]))
                for source in fields[11].split(","):
                    if source.strip() not in SOURCES:
                        problems.append("%s: source %r not listed" % (where, source.strip()))
                gene = fields[0].split("_")[0]
                try:
                    position = int(fields[3])
                except ValueError:
                    problems.append("%s: position %r" % (where, fields[3]))
                    continue
                if gene not in seqs:
                    problems.append("%s: gene %s not in the database" % (where, gene))
                elif position > 0:
                    codon = seqs[gene][3 * (position - 1):3 * position]
                    if codon != fields[4] or translate(codon) != fields[5]:
                        problems.append("%s: codon %d of %s is %s, the table says %s (%s)" %
                                        (where, position, gene, codon, fields[4], fields[5]))
    if problems:
        sys.exit("make_database.py: the mutation database is not sound:\n  " + "\n  ".join(problems))


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--check":
        check(args[1])
    elif len(args) == 3:
        build(*args)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
