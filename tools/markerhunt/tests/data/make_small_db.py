#!/usr/bin/env python3
"""Writes the small marker database kept with the tests from the resistance genes of the
resfinder-db package (/usr/share/resfinder/db/*.fsa): their coding sequences, their
translations and hand-written tables in the database folder's formats. The profile library
AMR.LIB is then made from profiles.tsv by make_profiles.cpp (see there)."""
import os
import re
import sys

SRC = "/usr/share/resfinder/db"
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "db")

# (file, header prefix, family, class, subclass, type, subtype, scope)
PICK = [
    ("beta-lactam", "blaTEM-1B_1_", "blaTEM", "BETA-LACTAM", "BETA-LACTAM", "AMR", "AMR", "core"),
    ("beta-lactam", "blaCTX-M-15_1_", "blaCTX-M", "BETA-LACTAM", "CEPHALOSPORIN", "AMR", "AMR", "core"),
    ("beta-lactam", "blaCTX-M-14_1_", "blaCTX-M", "BETA-LACTAM", "CEPHALOSPORIN", "AMR", "AMR", "core"),
    ("beta-lactam", "blaSHV-1_1_", "blaSHV", "BETA-LACTAM", "BETA-LACTAM", "AMR", "AMR", "core"),
    ("beta-lactam", "blaOXA-48_1_", "blaOXA-48", "BETA-LACTAM", "CARBAPENEM", "AMR", "AMR", "core"),
    ("beta-lactam", "blaKPC-2_1_", "blaKPC", "BETA-LACTAM", "CARBAPENEM", "AMR", "AMR", "core"),
    ("beta-lactam", "blaNDM-1_1_", "blaNDM", "BETA-LACTAM", "CARBAPENEM", "AMR", "AMR", "core"),
    ("tetracycline", "tet(A)_1_", "tet(A)", "TETRACYCLINE", "TETRACYCLINE", "AMR", "AMR", "core"),
    ("tetracycline", "tet(B)_1_", "tet(B)", "TETRACYCLINE", "TETRACYCLINE", "AMR", "AMR", "core"),
    ("sulphonamide", "sul1_2_", "sul1", "SULFONAMIDE", "SULFONAMIDE", "AMR", "AMR", "core"),
    ("sulphonamide", "sul2_1_", "sul2", "SULFONAMIDE", "SULFONAMIDE", "AMR", "AMR", "core"),
    ("trimethoprim", "dfrA1_1_", "dfrA1", "TRIMETHOPRIM", "TRIMETHOPRIM", "AMR", "AMR", "core"),
    ("quinolone", "qnrS1_1_", "qnrS", "QUINOLONE", "QUINOLONE", "AMR", "AMR", "core"),
    ("phenicol", "catA1_1_", "catA", "PHENICOL", "CHLORAMPHENICOL", "AMR", "AMR", "core"),
    ("phenicol", "floR_1_", "floR", "PHENICOL", "PHENICOL", "AMR", "AMR", "core"),
    ("macrolide", "mph(A)_1_", "mph(A)", "MACROLIDE", "MACROLIDE", "AMR", "AMR", "core"),
    ("colistin", "mcr-1.1_1_", "mcr-1", "COLISTIN", "COLISTIN", "AMR", "AMR", "core"),
    ("fosfomycin", "fosA3_1_", "fosA", "FOSFOMYCIN", "FOSFOMYCIN", "AMR", "AMR", "core"),
    ("aminoglycoside", "aph(6)-Id_1_", "aph(6)-Id", "AMINOGLYCOSIDE", "STREPTOMYCIN", "AMR", "AMR", "core"),
    ("disinfectant", "qacE_1_", "qacE", "QUATERNARY AMMONIUM", "QUATERNARY AMMONIUM", "STRESS", "BIOCIDE", "plus"),
]

CODE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
IDX = {"T": 0, "C": 1, "A": 2, "G": 3}


def translate(dna):
    out = []
    for i in range(0, len(dna) - 2, 3):
        c = dna[i:i + 3]
        if any(b not in IDX for b in c):
            out.append("X")
        else:
            out.append(CODE[16 * IDX[c[0]] + 4 * IDX[c[1]] + IDX[c[2]]])
    return "".join(out)


def read_fsa(path):
    name, seq, records = None, [], []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            if name:
                records.append((name, "".join(seq).upper()))
            name, seq = line[1:].strip(), []
        elif line:
            seq.append(line)
    if name:
        records.append((name, "".join(seq).upper()))
    return records


def wrap(s):
    return "\n".join(s[i:i + 60] for i in range(0, len(s), 60))


def main():
    os.makedirs(OUT, exist_ok=True)
    genes = []
    for n, (fsa, prefix, family, cls, sub, typ, subtype, scope) in enumerate(PICK, 1):
        # The first record of the allele that is one whole open reading frame.
        stem = prefix.split("_")[0] + "_"
        found = [r for r in read_fsa(os.path.join(SRC, fsa + ".fsa")) if r[0].startswith(stem)]
        found.sort(key=lambda r: not r[0].startswith(prefix))
        found = [r for r in found if translate(r[1]).endswith("*") and "*" not in translate(r[1])[:-1]]
        name, dna = found[0]
        protein = translate(dna)
        allele = name.split("_")[0]
        source = name.split("_")[-1]
        accession = "%s_%d.1" % (re.sub(r"[^A-Za-z0-9]", "", source), n)
        genes.append(dict(allele=allele, family=family, cls=cls, sub=sub, type=typ, subtype=subtype, scope=scope,
                          accession=accession, dna=dna, protein=protein, source=name))

    families = {}
    for g in genes:
        families.setdefault(g["family"], g)
    with open(os.path.join(OUT, "AMRProt.fa"), "w") as f:
        for i, g in enumerate(genes):
            reportable = 2 if g["scope"] == "core" else 1
            fields = [str(i), g["accession"], "1", "1", g["allele"], g["family"], "allele", str(reportable),
                      g["sub"].replace(" ", "_"), g["cls"].replace(" ", "_"), g["allele"] + "_" + g["sub"].lower().replace(" ", "_")]
            f.write(">" + "|".join(fields) + "\n" + wrap(g["protein"]) + "\n")
    with open(os.path.join(OUT, "AMR_CDS.fa"), "w") as f:
        for i, g in enumerate(genes):
            f.write(">%d|%s|%s|1|%d|%s|%s|%s|%s\n%s\n" % (i, g["accession"], g["accession"].replace(".1", ""),
                                                       len(g["dna"]), g["allele"], g["cls"].replace(" ", "_"),
                                                       g["sub"].replace(" ", "_"), g["allele"], wrap(g["dna"])))
    with open(os.path.join(OUT, "fam.tsv"), "w") as f:
        f.write("#node_id\tparent_node_id\tgene_symbol\thmm_id\thmm_tc1\thmm_tc2\tlsearchrule_complete_ident\t"
                "lsearchrule_complete_wp_coverage\tlsearchrule_complete_br_coverage\tlsearchrule_partial_ident\t"
                "lsearchrule_partial_wp_coverage\tlsearchrule_partial_br_coverage\treportable\ttype\tsubtype\t"
                "class\tsubclass\tfamily_name\n")
        f.write("ALL\t\tALL\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\t-\t-\t-\t-\tNULL\n")
        f.write("AMR\tALL\tAMR\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\tAMR\t-\t-\t-\tantimicrobial resistance\n")
        f.write("STRESS\tALL\tSTRESS\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\tSTRESS\t-\t-\t-\tstress response\n")
        for fam, g in families.items():
            reportable = 2 if g["scope"] == "core" else 1
            parent = "AMR" if g["type"] == "AMR" else "STRESS"
            f.write("%s\t%s\t%s\t%s\t100\t90\t90\t60\t60\t90\t60\t60\t%d\t%s\t%s\t%s\t%s\t%s family protein\n" % (
                fam, parent, fam, fam + "_profile", reportable, g["type"], g["subtype"], g["cls"], g["sub"], fam))
        for g in genes:
            if g["allele"] == g["family"]:
                continue
            reportable = 2 if g["scope"] == "core" else 1
            f.write("%s\t%s\t%s\t-\t0\t0\t100\t100\t100\t100\t100\t100\t%d\t%s\t%s\t%s\t%s\t%s\n" % (
                g["allele"], g["family"], g["allele"], reportable, g["type"], g["subtype"], g["cls"], g["sub"],
                g["allele"] + " allele"))
    cols = ["allele", "gene_family", "whitelisted_taxa", "product_name", "scope", "type", "subtype", "class",
            "subclass", "refseq_protein_accession", "refseq_nucleotide_accession", "curated_refseq_start",
            "genbank_protein_accession", "genbank_nucleotide_accession", "genbank_strand", "genbank_start",
            "genbank_stop", "refseq_strand", "refseq_start", "refseq_stop", "pubmed_reference", "blacklisted_taxa",
            "synonyms", "hierarchy_node", "db_version"]
    with open(os.path.join(OUT, "ReferenceGeneCatalog.txt"), "w") as f:
        f.write("\t".join(cols) + "\n")
        for g in genes:
            allele = g["allele"] if g["allele"] != g["family"] else ""
            row = dict.fromkeys(cols, "")
            row.update(allele=allele, gene_family=g["family"], product_name=g["allele"] + " " + g["sub"].lower(),
                       scope=g["scope"], type=g["type"], subtype=g["subtype"], **{"class": g["cls"]},
                       subclass=g["sub"], refseq_protein_accession=g["accession"],
                       genbank_nucleotide_accession=g["source"].split("_")[-1], genbank_strand="+",
                       genbank_start="1", genbank_stop=str(len(g["dna"])), hierarchy_node=g["allele"],
                       db_version="2026-01-01.1")
            f.write("\t".join(row[c] for c in cols) + "\n")
    with open(os.path.join(OUT, "taxgroup.tsv"), "w") as f:
        f.write("#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n"
                "Escherichia\tE.coli and Shigella\t0\nKlebsiella_pneumoniae\tKlebsiella\t0\n")
    with open(os.path.join(OUT, "AMRProt-mutation.tsv"), "w") as f:
        f.write("#taxgroup\taccession_version\tmutation_position\tstandard_mutation_symbol\t"
                "reported_mutation_symbol\tclass\tsubclass\tmutated_protein_name\n")
    with open(os.path.join(OUT, "AMRProt-suppress.tsv"), "w") as f:
        f.write("#taxgroup\tprotein_accession\n")
    with open(os.path.join(OUT, "AMRProt-susceptible.tsv"), "w") as f:
        f.write("#taxgroup\tgene_symbol\taccession\tcutoff\tclass\tsubclass\tname\n")
    # The nucleotide reference of one organism: the blaTEM-1B gene, with a point mutation defined
    # at its position 100 (the reference letter there, changed to T).
    tem = genes[0]["dna"]
    title = "%s@blaTEM-1B_gene@blaTEM:1-%d" % (genes[0]["source"].split("_")[-1], len(tem))
    with open(os.path.join(OUT, "AMR_DNA-Escherichia.fa"), "w") as f:
        f.write(">%s\n%s\n" % (title, wrap(tem)))
    with open(os.path.join(OUT, "AMR_DNA-Escherichia.tsv"), "w") as f:
        f.write("#reference\tposition\tsymbol\treported\tclass\tsubclass\tname\n")
        symbol = "blaTEM_%s100T" % tem[99]
        f.write("%s\t100\t%s\t%s\tBETA-LACTAM\tBETA-LACTAM\tblaTEM_test_substitution\n" % (title, symbol, symbol))
    with open(os.path.join(OUT, "version.txt"), "w") as f:
        f.write("2026-01-01.1\n")
    # Profiles of six families, each made from 60 residues of the family's first protein.
    with open(os.path.join(OUT, "profiles.tsv"), "w") as f:
        for fam in ["blaTEM", "blaCTX-M", "blaKPC", "tet(A)", "sul1", "qacE"]:
            f.write("%s_profile\t%s\n" % (fam, families[fam]["protein"][20:80]))


main()
