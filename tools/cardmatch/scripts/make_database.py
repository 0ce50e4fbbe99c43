#!/usr/bin/env python3
"""Builds cardmatch's resistance-models document (card.json) from the Debian kleborate data.

Usage: make_database.py [--check] KLEBORATE_DATA OUT_FOLDER BIN_FOLDER

KLEBORATE_DATA is the data folder of the kleborate package: its CARD sequences
(CARD_v3.1.13.fasta, named "cluster__family_CODE__allele__id") and their table
(CARD_AMR_clustered.csv: per sequence its family and the accession the source gives, an ARO
term "ARO_<n>" or a nucleotide record "ARG_<record>"). BIN_FOLDER holds our built programs:
genecall, makelsearchdb, lsearchp and protscan (and cardmatch for --check). OUT_FOLDER receives:

  card.json    one protein homolog model per distinct protein of the sequences that are one whole
               coding sequence, with its bit-score cut-off (below)
  cutoffs.tsv  how each cut-off was derived: the model's own score, its weakest member and the
               best-scoring genome protein that is not its gene
  SOURCES.txt  what the document was made from, with counts, and the groups of sequences that
               share one protein with the names chosen
  version.txt  the document's version: the CARD release of the sequences and the package's version

One protein, one model: sequences of one protein are one model, named as the marker finder's
database names the protein of several genes (tools/markerhunt/scripts/make_database.py,
shared_name): TEM-1 and TEM-1D.v1 give TEM-1, SHV-11.v1 and SHV-11.v2 give SHV-11 (a
".v<n>" after a name marks another sequence of the same allele). Its ARO accession is the ARO
term the source gives its sequences when they give one and no other model's sequences give it;
otherwise it is left empty (the source names some sequences only by their nucleotide record).
A model's gene family ("AMR Gene Family") is the family of its sequences' names, its drug class
that of their class code. The document's other identifiers are its own keys; it holds no number
that the source does not give (no taxonomy, no category accessions) and names the source
package's version, not a date.

The cut-offs. cardmatch calls a hit Strict when its bit score reaches the model's cut-off, Loose
below it. Each cut-off is taken from the data, the way the annotation databases take their
decoys (scripts/build-annotation-db): the genes of every genome of the data packages are called
as cardmatch calls them (genecall, its single-genome or metagenomic mode by the shortest record)
and searched against the models as cardmatch searches them (lsearchp, BLOSUM62, no filter,
composition mode 2). A pair's bit score does not depend on the rest of the database, so each
family's models are searched against each other apart (in groups of kin, kin_groups), and the
genome proteins that the fast protein aligner finds scoring SIFT of a model's own score or more
against all models. A protein is close to a model at CLOSE_IDENTITY identity over CLOSE_COVERAGE
of the shorter of the two: it is that gene (an allele, a copy, a fragment). For each model:
  - its members are its own protein and the proteins close to it over CLOSE_COVERAGE of its own:
    the other models of its family (the source's family of their sequences) that are its close
    alleles, and the genomes' copies of the gene. They must pass: the cut-off is at most the
    lowest of their scores, less the precision of the search's scores (SCORE_PRECISION);
  - the best-scoring genome protein that is close to no model of the model's family is not its
    gene (E. coli's chromosomal AmpC against CMY-47 at 77 %, the Klebsiella FosA against fosA3 at
    80 %, S. aureus' own dihydrofolate reductase against dfrC at 82 %): the cut-off is above it;
  - the cut-off lies halfway between the two, and no lower than the floor: the highest share of
    its own model's score that such a protein reaches against any model (FLOOR in SOURCES.txt),
    so that a model with no such protein near it in these genomes does not pass one of another
    genome.
The build stops if a model's best other protein scores as high as one of its members.

--check builds the document without the genomes of the strains in CHECK_HELD_OUT and runs
cardmatch on the complete genome of each as the engine runs it. It lists every call the engine
takes from the table (Perfect and Strict, not nudged) with its identity, also in OUT_FOLDER's
check.tsv, and ends with 1 when a call is for a protein that is close to no model of the called
model's family, or when a protein of the genome that is exactly a model's protein is not called
Perfect under that model's name.
"""
import collections
import concurrent.futures
import csv
import gzip
import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def load(name, path):
    """A script of the tree as a module, for the pieces this one shares with it."""
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


# The genomes of the data packages, their unpacking and the sequence files' helpers are the
# annotation databases' (the same genomes give both their decoys); the naming of a protein of
# several sequences is the marker finder's database's.
annotation = load("build_annotation_db", os.path.join(HERE, "scripts", "build-annotation-db"))
markers = load("markerhunt_database", os.path.join(HERE, "tools", "markerhunt", "scripts", "make_database.py"))

FASTA = "CARD_v3.1.13.fasta"
TABLE = "CARD_AMR_clustered.csv"
DATA_VERSION = "CARD 3.1.13 sequences (Debian kleborate data)"
# The kleborate package's changelog, from its data folder (usr/lib/python3/dist-packages/kleborate/data).
CHANGELOG = os.path.join("..", "..", "..", "..", "..", "share", "doc", "kleborate", "changelog.Debian.gz")
# The drug class of each class code of the sequences' names.
CLASSES = {
    "AGly": "aminoglycoside antibiotic", "Bla": "beta-lactam antibiotic", "Col": "peptide antibiotic",
    "Fcyn": "phosphonic acid antibiotic", "Flq": "fluoroquinolone antibiotic", "Gly": "glycopeptide antibiotic",
    "MLS": "macrolide antibiotic; lincosamide antibiotic; streptogramin antibiotic", "Phe": "phenicol antibiotic",
    "Rif": "rifamycin antibiotic", "Sul": "sulfonamide antibiotic", "Tet": "tetracycline antibiotic",
    "Tgc": "glycylcycline", "Tmt": "diaminopyrimidine antibiotic"}
# A protein this similar to a model, over this share of the shorter of the two, is that gene. 90 %
# is the annotation databases' measure of one gene (SAME_GENE_IDENTITY); the share is lower than
# theirs so that a fragment at a contig's end or a gene called from another start stays the gene.
CLOSE_IDENTITY = annotation.SAME_GENE_IDENTITY
CLOSE_COVERAGE = 80.0
# lsearchp's tables give a bit score to the bit, truncated, from 100 up, to a tenth below.
SCORE_PRECISION = 1.0
# The strains --check leaves out, each with others of its species in the build: E. coli K-12
# MG1655 (its chromosomal AmpC), S. aureus USA300 (its own dihydrofolate reductase), the
# Klebsiella pneumoniae MGH78578 (its chromosomal FosA, two exact TEM-1) and HS11286 (KPC-2, the
# chromosomal SHV-11, a floR at 91 % identity) and the surface typer's Klebsiella assembly with a
# dozen acquired genes.
CHECK_HELD_OUT = ["MG1655", "USA300", "MGH78578", "HS11286", "KlebPoor"]
# cardmatch predicts genes in its metagenomic mode when a record is shorter than this.
META_BELOW = 20000
CODON, BASE = markers.CODON, markers.BASE
HITS = "6 qseqid sseqid pident length qlen slen bitscore"
# A search of a family's models is cut into parts of about this many pairs (a few seconds each).
PAIRS_PER_SEARCH = 20000
# The genome proteins scored as cardmatch scores them are those that score this share of a model's
# own score or more against it in the fast aligner's search: the cut-offs lie far above it (the
# build stops unless the floor is above halfway between it and a model's own score, where a
# protein left out could not move a cut-off).
SIFT = 0.3
# Models of a family that share this share of their words of WORD letters are searched together.
WORD, WORD_SHARE = 5, 0.3

run = annotation.run
read_fasta = annotation.read_fasta
write_fasta = annotation.write_fasta


def whole_protein(dna):
    """The protein of a sequence that is one whole coding sequence (a start codon as M, at most one
    stop, at its end), None for any other."""
    if len(dna) < 150 or len(dna) % 3 or set(dna) - set("ACGT"):
        return None
    protein = "".join(CODON[16 * BASE[dna[i]] + 4 * BASE[dna[i + 1]] + BASE[dna[i + 2]]]
                      for i in range(0, len(dna) - 2, 3))
    if protein.endswith("*"):
        protein = protein[:-1]
    if "*" in protein:
        return None
    return "M" + protein[1:]


def package_version(data):
    """The Debian version of the kleborate package whose data folder this is, from its changelog."""
    path = os.path.normpath(os.path.join(data, CHANGELOG))
    try:
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            m = re.match(r"\S+ \(([^)]+)\)", f.readline())
    except OSError:
        return "unknown"
    return m.group(1) if m else "unknown"


def source_sequences(data):
    """The CARD sequences of the data folder, in their order: dicts of name, allele, family, class
    code, nucleotide sequence, protein (None when it is not one whole coding sequence) and the
    accession of the source's table."""
    with open(os.path.join(data, TABLE), newline="") as f:
        rows = {(r["clusterid"], r["allele"], r["seqID"]): r for r in csv.DictReader(f)}
    out = []
    for name, dna in read_fasta(os.path.join(data, FASTA)):
        # The whole title is the name: one allele ends in a blank ("vga(E) "), in the table too.
        name = name.strip()
        parts = name.split("__")
        if len(parts) != 4:
            sys.exit("make_database.py: %s is not named cluster__family_CODE__allele__id" % name)
        cluster, family_code, allele, ident = parts
        family, _, code = family_code.rpartition("_")
        dna = dna.upper()
        # One accession holds a blank after its prefix ("ARG_ X92945"): an accession is one word.
        accession = "".join(rows.get((cluster, allele, ident), {}).get("accession", "").split())
        out.append({"name": name, "allele": allele.strip(), "family": family, "code": code, "dna": dna,
                    "protein": whole_protein(dna), "accession": accession})
    return out


def aro_number(accession):
    m = re.fullmatch(r"ARO_(\d+)", accession)
    return m.group(1) if m else None


def group_models(sequences):
    """One model per distinct protein, in the order of its first sequence: dicts of id, name,
    protein, members (its sequences), families and ARO accession."""
    by_protein = {}
    for s in sequences:
        if s["protein"]:
            by_protein.setdefault(s["protein"], []).append(s)
    # How many proteins, and sequences that are no whole coding sequence, bear each variant stem.
    stem_owners = collections.Counter()
    owners = list(by_protein.values()) + [[s] for s in sequences if not s["protein"]]
    for members in owners:
        for stem in {markers.variant_stem(s["allele"]) for s in members}:
            stem_owners[stem] += 1
    models = []
    for n, (protein, members) in enumerate(by_protein.items(), 1):
        models.append({"id": str(20000 + n), "name": markers.shared_name([s["allele"] for s in members], stem_owners),
                       "protein": protein, "members": members,
                       "families": sorted({s["family"] for s in members}),
                       "aro": {a for a in (aro_number(s["accession"]) for s in members) if a}})
    # An ARO term the source gives the sequences of several models names none of them.
    given = collections.Counter(a for m in models for a in m["aro"])
    for m in models:
        m["aro"] = next(iter(m["aro"])) if len(m["aro"]) == 1 and given[next(iter(m["aro"]))] == 1 else ""
    return models


def hit_rows(table):
    """The first (best) line of each query and subject of a search table: {(query, subject):
    (identity, aligned, qlen, slen, bits)}."""
    rows = {}
    with open(table) as f:
        for line in f:
            w = line.rstrip("\n").split("\t")
            if len(w) >= 7 and (w[0], w[1]) not in rows:
                rows[(w[0], w[1])] = (float(w[2]), int(w[3]), int(w[4]), int(w[5]), float(w[6]))
    return rows


def lsearchp(bin_dir, query, db, out, targets, threads="1"):
    """A protein search as cardmatch runs it, into a table of HITS."""
    run(os.path.join(bin_dir, "lsearchp"), "--query", query, "--db", db, "--evalue", "1e-5", "--max_target_seqs",
        str(targets), "--matrix", "BLOSUM62", "--seg", "no", "--comp_based_stats", "2", "--outfmt", HITS,
        "--num_threads", threads, "--out", out)


def kin_groups(members):
    """A family's models in groups that hold every close pair together: the models linked, at any
    remove, by sharing WORD_SHARE of the shorter one's words of WORD letters (close pairs share more
    than half, WORD_SHARE is a wide margin below), each a group, and the models linked to none
    together. A group is searched against itself: a pair of alike proteins costs a whole
    alignment, and most of a large family's pairs are not close (OXA's 456 models, 208,000 pairs,
    give groups of 39,000)."""
    words = [{m["protein"][i:i + WORD] for i in range(len(m["protein"]) - WORD + 1)} for m in members]
    parent = list(range(len(members)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for i in range(len(members)):
        for j in range(i + 1, len(members)):
            if len(words[i] & words[j]) >= WORD_SHARE * min(len(words[i]), len(words[j])):
                parent[root(i)] = root(j)
    groups = collections.defaultdict(list)
    for i, m in enumerate(members):
        groups[root(i)].append(m)
    linked = [g for g in groups.values() if len(g) > 1]
    alone = [g[0] for g in groups.values() if len(g) == 1]
    return linked + ([alone] if alone else [])


def family_searches(bin_dir, models, work, pool):
    """Every model against the models of its families that it may be close to (a pair's score is
    the same in any database, so each group of kin_groups is its own database), in the pool: the
    futures of {(query model, subject model): hit} tables. A large group's queries are cut into
    parts of about PAIRS_PER_SEARCH pairs, so that no one search holds the others up."""
    families = collections.defaultdict(list)
    for m in models:
        for f in m["families"]:
            families[f].append(m)
    groups = [g for f in sorted(families) for g in kin_groups(families[f])]
    bases = []
    for i, group in enumerate(groups):
        base = os.path.join(work, "group-%d" % i)
        write_fasta(base + ".faa", [(m["id"], m["protein"]) for m in group])
        bases.append((base, group))
    for made in [pool.submit(annotation.search_db, bin_dir, base + ".faa") for base, _ in bases]:
        made.result()

    def search(job):
        base, k, members, size = job
        query = "%s-%d.faa" % (base, k)
        write_fasta(query, [(m["id"], m["protein"]) for m in members])
        lsearchp(bin_dir, query, base + ".faa", query + ".hits", size)
        return hit_rows(query + ".hits")

    jobs = []
    for base, members in bases:
        parts = -(-len(members) ** 2 // PAIRS_PER_SEARCH)
        jobs += [(base, k, members[k::parts], len(members)) for k in range(parts)]
    jobs.sort(key=lambda job: -len(job[2]) * job[3])
    return [pool.submit(search, job) for job in jobs]


def shortest_record(path):
    lengths, n = [], None
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                if n is not None:
                    lengths.append(n)
                n = 0
            elif n is not None:
                n += len(line.strip())
    if n is not None:
        lengths.append(n)
    return min(lengths, default=0)


def gene_calls(bin_dir, genomes, work, pool):
    """The proteins of the genomes [(tag, file, organism, strain)] as cardmatch predicts them
    (masked runs of N, the metagenomic mode when a record is short, else the single-genome mode
    without Shine-Dalgarno training), in the pool: the futures of [(tag_identifier, protein)]."""
    def call(job):
        i, (tag, path, _, _) = job
        plain = os.path.join(work, "genome-%d.fna" % i)
        annotation.unpack(annotation.genome_path(path), plain)
        called = os.path.join(work, "genome-%d.faa" % i)
        mode = ["-p", "meta"] if shortest_record(plain) < META_BELOW else ["-p", "single", "-n"]
        run(os.path.join(bin_dir, "genecall"), "-i", plain, "-a", called, "-o", os.devnull, "-q", "-m", *mode)
        os.remove(plain)
        return [("%s_%s" % (tag, t.split()[0]), seq.strip("*")) for t, seq in read_fasta(called)]

    return [pool.submit(call, job) for job in enumerate(genomes)]


def distinct(called):
    """The first copy of each protein of the genomes' calls, in their order."""
    proteins, seen = [], set()
    for one in called:
        for name, seq in one:
            if seq and seq not in seen:
                seen.add(seq)
                proteins.append((name, seq))
    return proteins


def genome_scores(bin_dir, models, own, proteins, work):
    """The genome proteins against every model (own: each model's own score): the fast aligner
    picks the proteins that score SIFT of a model's own score or more against it, which lsearchp
    then scores as cardmatch does: {(protein, model): hit}, and the number picked."""
    db = os.path.join(work, "models.faa")
    write_fasta(db, [(m["id"], m["protein"]) for m in models])
    annotation.search_db(bin_dir, db)
    query = os.path.join(work, "genome-proteins.faa")
    write_fasta(query, proteins)
    protscan = os.path.join(bin_dir, "protscan")
    run(protscan, "makedb", "--in", db, "--db", db + ".psdb", "--quiet")
    sifted = os.path.join(work, "sifted.tsv")
    run(protscan, "lsearchp", "--db", db + ".psdb", "--query", query, "--out", sifted, "--threads",
        annotation.threads(), "--max-target-seqs", "500", "--evalue", "1e-5", "--quiet")
    picked = set()
    with open(sifted) as f:
        for line in f:
            w = line.rstrip("\n").split("\t")
            if len(w) >= 12 and float(w[11]) >= SIFT * own[w[1]]:
                picked.add(w[0])
    candidates = os.path.join(work, "candidates.faa")
    write_fasta(candidates, [p for p in proteins if p[0] in picked])
    table = os.path.join(work, "candidates.hits")
    lsearchp(bin_dir, candidates, db, table, 500, annotation.threads())
    return hit_rows(table), len(picked)


def close(hit):
    identity, aligned, qlen, slen, _ = hit
    return identity >= CLOSE_IDENTITY and 100 * aligned >= CLOSE_COVERAGE * min(qlen, slen)


def member(hit):
    """A protein close to a model over CLOSE_COVERAGE of the model's own protein."""
    return close(hit) and 100 * hit[1] >= CLOSE_COVERAGE * hit[3]


def own_scores(models, pairs):
    """Each model's score against itself."""
    missing = [m["name"] for m in models if (m["id"], m["id"]) not in pairs]
    if missing:
        sys.exit("make_database.py: no score of %s against itself" % ", ".join(missing))
    return {m["id"]: pairs[(m["id"], m["id"])][4] for m in models}


def derive_cutoffs(models, pairs, genome_hits):
    """Each model's cut-off and how it was found: {model id: dict of cutoff, own, weakest (score,
    name), other (score, protein)}, and the floor's share."""
    by_id = {m["id"]: m for m in models}
    # The families each genome protein is a gene of.
    gene_of = collections.defaultdict(set)
    for (protein, model), hit in genome_hits.items():
        if close(hit):
            gene_of[protein].update(by_id[model]["families"])
    derived = {model: {"own": score, "other": (0.0, "")} for model, score in own_scores(models, pairs).items()}
    for m in models:
        derived[m["id"]]["weakest"] = (derived[m["id"]]["own"], m["name"])
    for (query, subject), hit in pairs.items():
        if query != subject and member(hit):
            d = derived[subject]
            d["weakest"] = min(d["weakest"], (hit[4], by_id[query]["name"]))
    for (protein, model), hit in genome_hits.items():
        d = derived[model]
        if member(hit):
            d["weakest"] = min(d["weakest"], (hit[4], protein))
        elif not gene_of[protein] & set(by_id[model]["families"]):
            d["other"] = max(d["other"], (hit[4], protein))
    floor = max(d["other"][0] / d["own"] for d in derived.values())
    conflicts = []
    for m in models:
        d = derived[m["id"]]
        lo, hi = d["other"][0], d["weakest"][0]
        d["cutoff"] = min(hi - SCORE_PRECISION, max(floor * d["own"], (lo + hi) / 2))
        if d["cutoff"] <= lo + SCORE_PRECISION:
            conflicts.append("%s: %s scores %.1f, its member %s %.1f" % (m["name"], d["other"][1], lo,
                                                                          d["weakest"][1], hi))
    if conflicts:
        sys.exit("make_database.py: proteins that are not a model's gene score as high as its members:\n  " +
                 "\n  ".join(conflicts))
    return derived, floor


def card_classes(member_codes):
    classes = []
    for code in member_codes:
        for klass in (c.strip() for c in CLASSES.get(code, "").split(";")):
            if klass and klass not in classes:
                classes.append(klass)
    return classes


def category(name, kind):
    return {"category_aro_accession": "", "category_aro_cvterm_id": "", "category_aro_name": name,
            "category_aro_description": "", "category_aro_class_name": kind}


def document(models, derived, version):
    """card.json: the models in the form cardmatch reads."""
    doc = {}
    for n, m in enumerate(models, 1):
        first = m["members"][0]
        categories = {family: category(family, "AMR Gene Family") for family in m["families"]}
        for klass in card_classes(s["code"] for s in m["members"]):
            categories[klass] = category(klass, "Drug Class")
        names = ", ".join(s["name"] for s in m["members"])
        doc[m["id"]] = {
            "model_id": m["id"], "model_name": m["name"], "model_type": "protein homolog model",
            "model_type_id": "40292",
            "model_description": ("the protein of the CARD sequences " if len(m["members"]) > 1 else
                                  "the protein of the CARD sequence ") + names + " (Debian kleborate data)",
            "model_param": {"lsearchp_bit_score": {
                "param_type": "protein search bit-score", "param_type_id": "40725",
                "param_description": "", "param_value": "%.1f" % derived[m["id"]]["cutoff"]}},
            "model_sequences": {"sequence": {str(40000 + n): {
                "protein_sequence": {"accession": first["name"], "GI": "", "sequence": m["protein"]},
                "dna_sequence": {"accession": first["name"], "fmin": "0", "fmax": str(len(first["dna"])),
                                 "strand": "+", "sequence": first["dna"], "partial": "0"}}}},
            "ARO_accession": m["aro"], "ARO_id": "", "ARO_name": m["name"], "ARO_description": "",
            "ARO_category": categories,
        }
    doc["_metadata"] = {"data_version": DATA_VERSION, "source_version": "kleborate " + version}
    return doc


def build(data, out, bin_dir, held_out=()):
    """Writes card.json, cutoffs.tsv and SOURCES.txt into out, the genomes of the strains held_out
    left out."""
    work = tempfile.mkdtemp(prefix="card-work-", dir=out)
    try:
        sequences = source_sequences(data)
        models = group_models(sequences)
        genomes = annotation.used_genomes(held_out)
        # The genomes' genes are called while the families are scored, all side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=annotation.side_by_side()) as pool:
            calls = gene_calls(bin_dir, genomes, work, pool)
            pairs = {}
            for searched in family_searches(bin_dir, models, work, pool):
                pairs.update(searched.result())
            proteins = distinct(c.result() for c in calls)
        genome_hits, reached = genome_scores(bin_dir, models, own_scores(models, pairs), proteins, work)
        derived, floor = derive_cutoffs(models, pairs, genome_hits)
        if floor < (1 + SIFT) / 2:
            sys.exit("make_database.py: the floor %.3f is too low for the genome proteins' sift at %.2f"
                     % (floor, SIFT))
        version = package_version(data)
        with open(os.path.join(out, "card.json"), "w") as f:
            json.dump(document(models, derived, version), f)
        with open(os.path.join(out, "cutoffs.tsv"), "w") as f:
            f.write("model_id\tmodel_name\tcutoff\town_score\tweakest_member_score\tweakest_member\t"
                    "best_other_score\tbest_other\n")
            for m in models:
                d = derived[m["id"]]
                f.write("%s\t%s\t%.1f\t%.1f\t%.1f\t%s\t%.1f\t%s\n" % (
                    m["id"], m["name"], d["cutoff"], d["own"], d["weakest"][0], d["weakest"][1], d["other"][0],
                    d["other"][1] or "-"))
        groups = [m for m in models if len(m["members"]) > 1]
        strains = sorted({g[3] for g in genomes})
        sources = [
            "card.json: %d protein homolog models, one per distinct protein of the %d of %d CARD sequences of the "
            "kleborate package %s (%s, %s) that are one whole coding sequence; %d with the ARO accession of their "
            "sequences, the others without one" % (
                len(models), sum(1 for s in sequences if s["protein"]), len(sequences), version, FASTA, TABLE,
                sum(1 for m in models if m["aro"])),
            "one protein of several sequences, one model under their shared name: " + "; ".join(
                "%s (%s)" % (m["name"], ", ".join(s["allele"] for s in m["members"])) for m in groups),
            "cut-offs: from %d distinct proteins of %d genome files (%d strains) of the data packages, called as "
            "cardmatch calls them, %d of them scoring %.1f of a model's own score or more; halfway between the "
            "best-scoring protein that is close to no model of the family and the weakest member, at least "
            "FLOOR = %.3f of the model's own score, at most its weakest member's score less %.1f" % (
                len(proteins), len(genomes), len(strains), reached, SIFT, floor, SCORE_PRECISION),
        ]
        if held_out:
            sources.append("held out of the build: the genomes of " + ", ".join(held_out))
        with open(os.path.join(out, "SOURCES.txt"), "w") as f:
            f.write("\n".join(sources) + "\n")
        with open(os.path.join(out, "version.txt"), "w") as f:
            f.write("%s, kleborate %s; cut-offs from the genomes of the data packages\n" % (DATA_VERSION, version))
        return models, derived
    finally:
        shutil.rmtree(work, ignore_errors=True)


def families_of(model):
    """The source's families of a model of the document (its "AMR Gene Family" categories)."""
    return {c["category_aro_name"] for c in model.get("ARO_category", {}).values()
            if c.get("category_aro_class_name") == "AMR Gene Family"}


def read_table(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        return [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]


def called(row):
    """A row the engine takes as a detection: Perfect or Strict, not nudged."""
    return row.get("Cut_Off", "").strip() in ("Perfect", "Strict") and row.get("Nudged", "").strip() != "True"


def check(out, bin_dir, strains):
    """Runs cardmatch on the complete genome of each strain with the document of out, as the engine
    runs it, and reports its calls, also into out/check.tsv; True when every call is for a protein
    close to a model of the called model's family and every protein that is exactly a model's is
    called Perfect under its name."""
    work = tempfile.mkdtemp(prefix="card-check-")
    ok = True
    try:
        doc = json.load(open(os.path.join(out, "card.json")))
        models = {k: v for k, v in doc.items() if k.isdigit()}
        protein_of = {k: next(iter(v["model_sequences"]["sequence"].values()))["protein_sequence"]["sequence"]
                      for k, v in models.items()}
        model_of_protein = {p: k for k, p in protein_of.items()}
        families = {k: families_of(v) for k, v in models.items()}
        in_family = collections.defaultdict(set)
        for k, fams in families.items():
            for f in fams:
                in_family[f].add(k)
        db = os.path.join(work, "models.faa")
        write_fasta(db, list(protein_of.items()))
        annotation.search_db(bin_dir, db)
        local = os.path.join(work, "localDB")
        os.makedirs(local)
        shutil.copy2(os.path.join(out, "card.json"), local)
        run(os.path.join(bin_dir, "cardmatch"), "database", "--card_json", os.path.join(local, "card.json"),
            "--output", local)
        genomes = [next(g for g in annotation.GENOMES if g[3] == s) for s in strains]

        def one(genome):
            tag, path = genome[0], genome[1]
            plain = os.path.join(work, tag + ".fna")
            annotation.unpack(annotation.genome_path(path), plain)
            prefix = os.path.join(work, "out", tag)
            r = subprocess.run([os.path.join(bin_dir, "cardmatch"), "main", "-i", plain, "-o", prefix, "-t", "contig",
                                "-a", "LSEARCH", "--local", "-n", "1", "--include_nudge"], cwd=work,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if r.returncode != 0:
                sys.stderr.write(r.stdout)
                raise subprocess.CalledProcessError(r.returncode, "cardmatch main")
            orfs = [seq.strip("*") for _, seq in read_fasta(os.path.join(work, "out", tag + ".fna.temp.contig.fsa"))]
            return read_table(prefix + ".txt"), orfs

        with concurrent.futures.ThreadPoolExecutor(max_workers=annotation.side_by_side()) as pool:
            runs = list(pool.map(one, genomes))
        table = ["strain\tORF_ID\tCut_Off\tBest_Hit_ARO\tModel_ID\tBest_Identities\t"
                 "Percentage Length of Reference Sequence\tgene"]
        for genome, (rows, orfs) in zip(genomes, runs):
            tag, organism = genome[0], genome[2]
            calls = [r for r in rows if called(r)]
            query = os.path.join(work, tag + "-calls.faa")
            write_fasta(query, [(str(i), r["Predicted_Protein"].strip("*")) for i, r in enumerate(calls)])
            lsearchp(bin_dir, query, db, query + ".hits", 500, annotation.threads())
            hits = hit_rows(query + ".hits")
            wrong = 0
            print("%s (%s): %d rows, %d calls" % (tag, organism, len(rows), len(calls)))
            of_call = collections.defaultdict(list)
            for (q, subject), h in hits.items():
                of_call[q].append((subject, h))
            for i, r in enumerate(calls):
                model = r.get("Model_ID", "")
                kin = set().union(*(in_family[f] for f in families.get(model, ())))
                gene = any(close(h) for subject, h in of_call[str(i)] if subject in kin)
                wrong += not gene
                table.append("\t".join([genome[3], r["ORF_ID"].split(" #")[0], r["Cut_Off"], r["Best_Hit_ARO"], model,
                                        r["Best_Identities"], r["Percentage Length of Reference Sequence"],
                                        "yes" if gene else "no"]))
                print("  %-8s %-7s %-24s %6s %% identity, %6s %% of the reference%s" % (
                    "ok" if gene else "NOT GENE", r["Cut_Off"], r["Best_Hit_ARO"], r["Best_Identities"],
                    r["Percentage Length of Reference Sequence"], "" if gene else "  " + r["ORF_ID"].split(" #")[0]))
            perfect = {(r["Best_Hit_ARO"], r["Predicted_Protein"].strip("*")) for r in calls
                       if r["Cut_Off"] == "Perfect"}
            missed = [models[model_of_protein[p]]["model_name"] for p in orfs if p in model_of_protein
                      and (models[model_of_protein[p]]["model_name"], p) not in perfect]
            exact = sum(1 for p in orfs if p in model_of_protein)
            print("  %d calls of proteins that are not the model's gene; %d proteins exactly a model's, %d of them "
                  "called Perfect under its name%s" % (wrong, exact, exact - len(missed),
                                                       ": not " + ", ".join(missed) if missed else ""))
            ok = ok and not wrong and not missed
        with open(os.path.join(out, "check.tsv"), "w") as f:
            f.write("\n".join(table) + "\n")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("check: " + ("passed" if ok else "FAILED"))
    return ok


def main():
    args = sys.argv[1:]
    checking = bool(args) and args[0] == "--check"
    if checking:
        args = args[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    data, out, bin_dir = (os.path.abspath(a) for a in args)
    for program in ["genecall", "makelsearchdb", "lsearchp", "protscan"] + (["cardmatch"] if checking else []):
        if not os.access(os.path.join(bin_dir, program), os.X_OK):
            sys.exit("make_database.py: %s is missing (build it first)" % os.path.join(bin_dir, program))
    for source in [os.path.join(data, FASTA), os.path.join(data, TABLE)]:
        if not os.path.isfile(source):
            sys.exit("make_database.py: %s is missing (scripts/install-deps)" % source)
    os.makedirs(out, exist_ok=True)
    build(data, out, bin_dir, CHECK_HELD_OUT if checking else ())
    if checking:
        sys.exit(0 if check(out, bin_dir, CHECK_HELD_OUT) else 1)


if __name__ == "__main__":
    main()
