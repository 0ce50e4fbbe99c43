#!/usr/bin/env python3
"""Writes the marker finder's database release from the Debian resfinder-db genes.

Usage: make_database.py RESFINDER_FOLDER PROFILES OUT_FOLDER VERSION

RESFINDER_FOLDER holds the resfinder-db gene sets (*.fsa) and phenotypes.txt; PROFILES is a
text profile library of the gene families whose profiles are named "ResFinder-<family>" and
carry trusted (TC) cut-offs (hmm/HAMAP.hmm of scripts/build-annotation-db). OUT_FOLDER receives
the release in the marker finder's own format, which its update ("markerhunt --update" with
MARKERHUNT_RELEASE_BASE) indexes:

  AMRProt.fa               every protein once: the genes that are one whole coding sequence (table
                           11, a stop only at its end), translated, a start codon read as M, its
                           stop kept as the final "*" (the finder counts a reference's length
                           without it and tells an exact copy by the contig's stop in that column);
                           genes of one protein share its entry, named as "One protein, one name"
                           below says
  AMR_CDS.fa               every gene's nucleotide sequence under its own name
  ReferenceGeneCatalog.txt every gene: allele, family, product (naming the drugs of its
                           phenotype), class and subclass, accession; and every protein of several
                           genes, its genes listed in "synonyms"
  fam.tsv                  the hierarchy: ALL, AMR and STRESS, one node per family, one per allele
  AMR.LIB                  the family profiles; fam.tsv names them with their cut-offs
  taxgroup.tsv, AMRProt-mutation.tsv, AMRProt-suppress.tsv, AMRProt-susceptible.tsv
                           headers only (resfinder-db has no point mutations nor organism lists)
  version.txt              VERSION

Both sequence files name a gene with the same eleven "|" fields: its index, its protein accession,
its nucleotide record (AMRProt.fa: its part number), its number of parts, its node and parent node
in fam.tsv, the kind "allele", its reportable level, subclass, class and product (blanks made "_").
No accession holds a ":": the finder reads one in a protein's accession field as the start of a
point mutation ("ACC:position:symbol"), and a resfinder-db record such as NG_064726:101-988 would
make it refuse the database; it is written with "_" instead.

A gene's accession is its own name in resfinder-db (blaTEM-1B_1_AY458016), as resfinder-db lists
several genes of one record; its AMR_CDS.fa entry and its catalog row carry it, so that a
nucleotide hit is named after the gene itself. A gene that several of resfinder-db's files list (a
quinolone and a disinfectant gene such as OqxA_1_EU370913) is one gene. A protein that one gene
alone encodes carries that gene's accession. A protein that several genes encode carries the
nucleotide record of its first gene (of the first one whose record no other such protein takes);
its catalog row comes before its genes' rows, and their rows leave refseq_protein_accession empty
(the finder looks a hit's accession up there first), so that neither kind of hit can take the
other's row. No accession is made up: each is resfinder-db's name of a gene or a record it gives.

One protein, one name: the protein of several genes is named after what their names share, and
never after one of them that the protein cannot tell from the others:
  - one name among them: that name (mecA of mecA_1 and mecA_6);
  - names that are one numbered allele and its nucleotide variants, a letter after the number
    (blaTEM-1A to blaTEM-1D, blaTEM-52 with blaTEM-52B), when no other protein or gene of the
    database bears that allele or a variant of it: the allele (blaTEM-1, blaTEM-52);
  - otherwise every name, in allele order, joined with "/" (blaIMP-4/blaIMP-26; aadA1/aadA1b,
    as another aadA1 encodes another protein).
Its family is its genes' family, or their families joined the same way when they differ; its
hierarchy node asks for an identical protein when one of its genes is a numbered allele.

A gene is "name_variant_accession" in resfinder-db (blaTEM-1B_1_AY458016); its class and phenotype
come from phenotypes.txt, every row of it for a gene the table lists more than once (merged_row);
its family from its name: the part before the first "-" of a bla gene (blaTEM), the name up to its
closing parenthesis when it has one (tet(A), aac(6')), otherwise the name without its final digits
and a variant's letter after them (qnrS1 gives qnrS, sul2 gives sul, aadA1b gives aadA) or before a
"-" (mcr-1.1 gives mcr).
"""
import os
import re
import sys

CODON = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
BASE = {"T": 0, "C": 1, "A": 2, "G": 3}
CATALOG_COLUMNS = ["allele", "gene_family", "whitelisted_taxa", "product_name", "scope", "type", "subtype", "class",
                   "subclass", "refseq_protein_accession", "refseq_nucleotide_accession", "curated_refseq_start",
                   "genbank_protein_accession", "genbank_nucleotide_accession", "genbank_strand", "genbank_start",
                   "genbank_stop", "refseq_strand", "refseq_start", "refseq_stop", "pubmed_reference",
                   "blacklisted_taxa", "synonyms", "hierarchy_node", "db_version"]
FAM_HEADER = ("#node_id\tparent_node_id\tgene_symbol\thmm_id\thmm_tc1\thmm_tc2\tlsearchrule_complete_ident\t"
              "lsearchrule_complete_wp_coverage\tlsearchrule_complete_br_coverage\tlsearchrule_partial_ident\t"
              "lsearchrule_partial_wp_coverage\tlsearchrule_partial_br_coverage\treportable\ttype\tsubtype\tclass\t"
              "subclass\tfamily_name\n")
# Hits to a family's member count from 90 % identity over 60 % of the reference; a numbered allele
# (blaSHV-2, mcr-1.1) is named only when identical over its whole length, a gene of a family
# (aph(6)-Id of aph(6), dfrA14 of dfrA) like a family.
FAMILY_RULE = ["90", "60", "60", "90", "60", "60"]
ALLELE_RULE = ["100", "100", "100", "100", "100", "100"]


def read_fasta(path, whole_header=False):
    """(name, sequence) pairs: the name is the header's first word, or the whole header; the
    sequence in capitals."""
    records, name, parts = [], None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    records.append((name, "".join(parts).upper()))
                name, parts = (line[1:] if whole_header else line[1:].split()[0]), []
            elif name is not None:
                parts.append(line)
    if name is not None:
        records.append((name, "".join(parts).upper()))
    return records


def protein_of(dna):
    """The protein of a whole coding sequence, None for anything else; its start codon gives M."""
    if len(dna) < 150 or len(dna) % 3 or set(dna) - set("ACGT"):
        return None
    protein = "".join(CODON[16 * BASE[dna[i]] + 4 * BASE[dna[i + 1]] + BASE[dna[i + 2]]]
                      for i in range(0, len(dna), 3))
    if not protein.endswith("*") or "*" in protein[:-1]:
        return None
    return "M" + protein[1:]


def split_gene_id(gene_id):
    """A resfinder-db gene's name and accession: "mecA_1_NC_002745" gives mecA and NC_002745 (the
    accession may hold underscores; the name is everything before the first "_<variant>_")."""
    m = re.match(r"^(.+?)_(\d+)_(.+)$", gene_id)
    return (m.group(1), m.group(3)) if m else (gene_id, gene_id)


def family_of(gene):
    if gene.startswith("bla"):
        return gene.split("-")[0]
    if "(" in gene and ")" in gene:
        return gene[:gene.index(")") + 1]
    if "-" in gene:
        return gene.split("-")[0]
    stem = variant_stem(gene).rstrip("0123456789")
    return stem if stem else gene


def upper_list(text):
    """"Gentamicin, Tobramycin" gives "GENTAMICIN/TOBRAMYCIN"."""
    return "/".join(w.strip().upper() for w in text.split(",") if w.strip())


def folate_class(klass, phenotype):
    """The folate pathway genes of resfinder-db are the sulfonamide and the trimethoprim ones."""
    if klass != "Folate pathway antagonist":
        return klass
    low = phenotype.lower()
    return "Trimethoprim" if "trimethoprim" in low and "sulf" not in low else "Sulfonamide"


def class_and_subclass(row):
    """The marker finder's class and subclass of a phenotypes.txt row. The subclass is what the
    finder's rows say a gene resists (the engine's class of a detection): the class again, as the
    drugs listed by phenotypes.txt are no narrower class."""
    klass = folate_class(row.get("Class", ""), row.get("Phenotype", ""))
    klass = upper_list(klass) or "UNKNOWN"
    return klass, klass


def header_word(text):
    """A header field of the protein file is one word: blanks and bars become underscores."""
    return re.sub(r"[\s|]+", "_", text)


def name_accession(text):
    """A resfinder-db name or record as a protein accession: its ":" written "_"."""
    return text.replace(":", "_")


def accession_word(text):
    """A record as the nucleotide field of a gene's entry: letters, digits and "_" only
    (NG_064726:101-988 gives NG_064726_101_988), so that the finder, which takes the first field
    that looks like a versioned accession for a hit's own, takes the gene's name before it."""
    return re.sub(r"[^A-Za-z0-9_]+", "_", text)


def phenotype_rows(path):
    """Gene -> its rows of phenotypes.txt (column -> text), in the table's order."""
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if cells and cells[0]:
                rows.setdefault(cells[0], []).append(dict(zip(header, cells)))
    return rows


def genes_of_several_rows(rows):
    """The genes that phenotypes.txt lists in more than one row, in the table's order."""
    return [gene for gene, gene_rows in rows.items() if len(gene_rows) > 1]


def merged_row(gene_rows):
    """One row of a gene's rows: a gene listed twice (aac(6')-Ib-cr: "Aminoglycoside, Quinolone" with
    its aminoglycosides and ciprofloxacin, then "Quinolone" with ciprofloxacin) takes every class,
    phenotype and other item of its rows, in their order and without repeats. A gene of one row
    keeps it as it is."""
    if len(gene_rows) == 1:
        return gene_rows[0]
    columns = []
    for row in gene_rows:
        columns += [column for column in row if column not in columns]
    return {column: ", ".join(merged_list([row.get(column, "") for row in gene_rows], ",")) for column in columns}


def read_phenotypes(path):
    """Gene -> its phenotypes.txt row, a gene of several rows taking them all (merged_row)."""
    return {gene: merged_row(gene_rows) for gene, gene_rows in phenotype_rows(path).items()}


def read_profiles(path):
    """Profile name -> (tc1, tc2) of a text library."""
    out, name, tc = {}, None, ("0", "0")
    with open(path) as f:
        for line in f:
            if line.startswith("NAME "):
                name, tc = line.split()[1], ("0", "0")
            elif line.startswith("TC "):
                tc = tuple(line.split()[1:3])
            elif line.startswith("//") and name:
                out[name] = tc
                name = None
    return out


def variant_stem(name):
    """The numbered allele of a nucleotide variant: the name without a letter that follows its final
    number (blaTEM-1B gives blaTEM-1, aadA1b gives aadA1) and without the mark ".v<n>" of another
    sequence of the allele that CARD's sequence names carry (TEM-1D.v1 gives TEM-1, SHV-11.v2
    gives SHV-11); any other name stays (blaOXY-2-4, aac(6')-Ib, blaMOR)."""
    name = re.sub(r"\.v[0-9]+$", "", name)
    m = re.fullmatch(r"(.*[0-9])[A-Za-z]", name)
    return m.group(1) if m else name


def allele_order(name):
    """Sort key that reads the numbers of a name as numbers: blaIMP-4 before blaIMP-26."""
    return [(0, int(t), "") if t.isdigit() else (1, 0, t) for t in re.split(r"([0-9]+)", name) if t]


def joined(names):
    return "/".join(sorted(set(names), key=allele_order))


def shared_name(names, stem_owners):
    """The name of a protein whose genes bear names (one or more, repeats allowed). stem_owners is
    the number of proteins and non-coding genes of the whole database whose gene names have each
    variant stem: a stem names this protein only when no other one has it."""
    distinct = set(names)
    if len(distinct) == 1:
        return names[0]
    stems = {variant_stem(n) for n in distinct}
    if len(stems) == 1:
        stem = stems.pop()
        if stem_owners.get(stem, 0) == 1:
            return stem
    return joined(distinct)


def is_allele(gene, family):
    return re.fullmatch(re.escape(family) + r"-[0-9][0-9A-Za-z.]*", gene) is not None


def merged_list(texts, separator):
    """The distinct items of separator-joined texts, in the order first met."""
    out = []
    for text in texts:
        for item in (i.strip() for i in text.split(separator)):
            if item and item not in out:
                out.append(item)
    return out


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    resfinder, profiles_path, out, version = sys.argv[1:]
    phenotypes = read_phenotypes(os.path.join(resfinder, "phenotypes.txt"))
    profiles = read_profiles(profiles_path)
    os.makedirs(out, exist_ok=True)
    genes, sequence_of = [], {}
    for name in sorted(f for f in os.listdir(resfinder) if f.endswith(".fsa")):
        for gene_id, dna in read_fasta(os.path.join(resfinder, name)):
            # A gene that several files list is one gene; its name is its accession.
            if gene_id in sequence_of:
                if sequence_of[gene_id] != dna:
                    sys.exit("make_database.py: two genes are named %s" % gene_id)
                continue
            sequence_of[gene_id] = dna
            genes.append((gene_id, dna))

    # Every gene, then the genes of each protein, in the order of their first gene.
    records, by_protein = [], {}
    for index, (gene_id, dna) in enumerate(genes):
        gene, accession = split_gene_id(gene_id)
        row = phenotypes.get(gene_id, {})
        klass, subclass = class_and_subclass(row)
        record = {"index": index, "gene": gene, "record": accession, "dna": dna, "protein": protein_of(dna),
                  "family": family_of(gene), "class": klass, "subclass": subclass,
                  "drugs": row.get("Phenotype", "").strip(), "pubmed": row.get("PMID", "").strip(),
                  "accession": name_accession(gene_id), "nucleotide_accession": accession_word(accession)}
        records.append(record)
        if record["protein"]:
            by_protein.setdefault(record["protein"], []).append(record)
    # How many proteins, and genes that are no whole coding sequence, bear each variant stem.
    stem_owners = {}
    owners = [members for members in by_protein.values()] + [[r] for r in records if not r["protein"]]
    for members in owners:
        for stem in {variant_stem(r["gene"]) for r in members}:
            stem_owners[stem] = stem_owners.get(stem, 0) + 1

    entries, entry_of, taken = [], {}, set()
    for protein, members in by_protein.items():
        names = [r["gene"] for r in members]
        families = [r["family"] for r in members]
        klass = "/".join(merged_list([r["class"] for r in members], "/"))
        entry = {"protein": protein, "members": members, "index": members[0]["index"],
                 "gene": shared_name(names, stem_owners), "family": joined(families), "class": klass,
                 "subclass": "/".join(merged_list([r["subclass"] for r in members], "/")),
                 "drugs": ", ".join(merged_list([r["drugs"] for r in members], ",")),
                 "pubmed": ",".join(merged_list([r["pubmed"] for r in members], ",")),
                 "allele": any(is_allele(r["gene"], r["family"]) for r in members)}
        if len(members) == 1:
            entry["accession"] = members[0]["accession"]
        else:
            free = [name_accession(r["record"]) for r in members if name_accession(r["record"]) not in taken]
            if not free:
                sys.exit("make_database.py: every record of the protein of %s is another protein's accession"
                         % ", ".join(r["gene"] for r in members))
            entry["accession"] = free[0]
            taken.add(free[0])
        entries.append(entry)
        for r in members:
            entry_of[r["index"]] = entry

    def kind_of(klass):
        stress = klass.startswith("QUATERNARY AMMONIUM") or klass in ("PEROXIDE", "DISINFECTANT")
        return ("STRESS", "BIOCIDE", "1") if stress else ("AMR", "AMR", "2")

    def product_of(item):
        return "%s %s resistance protein" % (item["gene"], item["class"].lower().replace("/", ", "))

    def fields_of(item):
        kind, subtype, reportable = kind_of(item["class"])
        return "|1|%s|%s|allele|%s|%s|%s|%s" % (header_word(item["gene"]), header_word(item["family"]), reportable,
                                                header_word(item["subclass"]), header_word(item["class"]),
                                                header_word(product_of(item)))

    def catalog_row(item, protein_accession, key, record, stop, synonyms):
        kind, subtype, _ = kind_of(item["class"])
        row = dict.fromkeys(CATALOG_COLUMNS, "")
        row.update({"allele": item["gene"], "gene_family": item["family"],
                    "product_name": product_of(item) + (" (%s)" % item["drugs"] if item["drugs"] else ""),
                    "scope": "core", "type": kind, "subtype": subtype, "class": item["class"],
                    "subclass": item["subclass"], "refseq_protein_accession": protein_accession,
                    "genbank_protein_accession": key,
                    "genbank_nucleotide_accession": record, "genbank_strand": "+" if stop else "",
                    "genbank_start": "1" if stop else "", "genbank_stop": stop, "pubmed_reference": item["pubmed"],
                    "synonyms": synonyms, "hierarchy_node": item["gene"], "db_version": version})
        return "\t".join(row[c].replace("\t", " ") for c in CATALOG_COLUMNS)

    proteins = [(">%d|%s|1%s" % (e["index"], e["accession"], fields_of(e)), e["protein"]) for e in entries]
    cds, catalog = [], []
    for r in records:
        cds.append((">%d|%s|%s%s" % (r["index"], r["accession"], r["nucleotide_accession"], fields_of(r)), r["dna"]))
        entry = entry_of.get(r["index"])
        shared = entry is not None and len(entry["members"]) > 1
        if shared and entry["index"] == r["index"]:
            catalog.append(catalog_row(entry, entry["accession"], entry["accession"], "", "",
                                       ",".join(sorted({m["gene"] for m in entry["members"]}, key=allele_order))))
        catalog.append(catalog_row(r, r["accession"] if entry is not None and not shared else "", r["accession"],
                                   r["record"], str(len(r["dna"])), ""))

    def write(name, text):
        with open(os.path.join(out, name), "w") as f:
            f.write(text)

    def fasta(items):
        return "".join(t + "\n" + "".join(s[i:i + 60] + "\n" for i in range(0, len(s), 60)) for t, s in items)

    write("AMRProt.fa", fasta(proteins))
    write("AMR_CDS.fa", fasta(cds))
    write("ReferenceGeneCatalog.txt", "\t".join(CATALOG_COLUMNS) + "\n" + "\n".join(catalog) + "\n")
    fam = [FAM_HEADER, "ALL\t\tALL\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\t-\t-\t-\t-\tNULL\n",
           "AMR\tALL\tAMR\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\tAMR\t-\t-\t-\tantimicrobial resistance\n",
           "STRESS\tALL\tSTRESS\t-\t0\t0\t0\t0\t0\t0\t0\t0\t0\tSTRESS\t-\t-\t-\tstress response\n"]
    # Genes first, then the names of shared proteins, each node once.
    items = records + [e for e in entries if len(e["members"]) > 1]
    families = {}
    for item in items:
        families.setdefault(item["family"], item)
    split_families = {item["family"] for item in items if item["gene"] != item["family"]}
    for family in sorted(families):
        item = families[family]
        kind, subtype, reportable = kind_of(item["class"])
        profile = "ResFinder-" + family
        hmm, tc = (profile, profiles[profile]) if profile in profiles else ("-", ("0", "0"))
        # A family that is a single gene's name (tet(D), OqxA) is named after that gene.
        name = family + (" family protein" if family in split_families else " resistance protein")
        fam.append("\t".join([family, kind, family, hmm, tc[0], tc[1]] + FAMILY_RULE +
                             [reportable, kind, subtype, item["class"], item["subclass"], name]) + "\n")
    seen = set()
    for item in items:
        gene, family = item["gene"], item["family"]
        if gene == family or gene in seen:
            continue
        seen.add(gene)
        kind, subtype, reportable = kind_of(item["class"])
        allele = item["allele"] if "members" in item else is_allele(gene, family)
        fam.append("\t".join([gene, family, gene, "-", "0", "0"] + (ALLELE_RULE if allele else FAMILY_RULE) +
                             [reportable, kind, subtype, item["class"], item["subclass"],
                              gene + (" allele" if allele else " resistance protein")]) + "\n")
    write("fam.tsv", "".join(fam))
    with open(profiles_path) as f:
        write("AMR.LIB", f.read())
    write("taxgroup.tsv", "#taxgroup\tgpipe_taxgroup\tnumber_of_nucl_ref_genes\n")
    write("AMRProt-mutation.tsv", "#taxgroup\taccession_version\tmutation_position\tstandard_mutation_symbol\t"
                                  "reported_mutation_symbol\tclass\tsubclass\tmutated_protein_name\n")
    write("AMRProt-suppress.tsv", "#taxgroup\tprotein_accession\n")
    write("AMRProt-susceptible.tsv", "#taxgroup\tgene_symbol\taccession\tcutoff\tclass\tsubclass\tname\n")
    write("version.txt", version + "\n")
    shared = [e for e in entries if len(e["members"]) > 1]
    print("%d genes, %d proteins (%d of several genes, %d of them named anew), %d families"
          % (len(genes), len(proteins), len(shared), sum(1 for e in shared if e["gene"] not in
                                                         {m["gene"] for m in e["members"]}), len(families)))


if __name__ == "__main__":
    main()
