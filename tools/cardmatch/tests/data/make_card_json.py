#!/usr/bin/env python3
"""Writes the small resistance database document of the tests (card.json) from the CARD
nucleotide sequences that scripts/install-deps unpacks below data/ and hand-written model entries.

Usage: make_card_json.py CARD_FASTA BETA_LACTAM_GENES_FSA > card.json
"""
import json
import sys

TABLE = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG"
CODE = {"T": 0, "C": 1, "A": 2, "G": 3}


def translate(nt):
    out = []
    for i in range(0, len(nt) - 2, 3):
        c = nt[i:i + 3].upper()
        if any(x not in CODE for x in c):
            out.append("X")
        else:
            out.append(TABLE[16 * CODE[c[0]] + 4 * CODE[c[1]] + CODE[c[2]]])
    return "".join(out).strip("*")


def read_fasta(path):
    seqs, name = {}, None
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            name = line[1:].split()[0]
            seqs[name] = []
        elif name:
            seqs[name].append(line)
    return {k: "".join(v) for k, v in seqs.items()}


def card_seq(card, gene):
    for k, v in card.items():
        if k.split("__")[2] == gene:
            return v
    raise SystemExit("missing " + gene)


def category(*pairs):
    out = {}
    for i, (cls, name) in enumerate(pairs):
        out[str(36000 + i)] = {"category_aro_accession": str(3000000 + i), "category_aro_cvterm_id": str(36000 + i),
                               "category_aro_name": name, "category_aro_description": "",
                               "category_aro_class_name": cls}
    return out


def sequence_entry(dna, strand="+", protein=True):
    e = {}
    if protein:
        e["protein_sequence"] = {"accession": "TEST", "GI": "", "sequence": translate(dna)}
    e["dna_sequence"] = {"accession": "TEST", "fmin": "0", "fmax": str(len(dna)), "strand": strand,
                         "sequence": dna, "partial": "0"}
    e["NCBI_taxonomy"] = {"NCBI_taxonomy_name": "Klebsiella pneumoniae", "NCBI_taxonomy_id": "573",
                          "NCBI_taxonomy_cvterm_id": "35915"}
    return e


def model(model_id, name, type_id, type_name, aro, params, dna, cat, strand="+", protein=True):
    m = {"model_id": model_id, "model_name": name, "model_type": type_name, "model_type_id": type_id,
         "model_description": "", "model_param": params, "model_sequences": {"sequence": {
             str(4000 + int(model_id)): sequence_entry(dna, strand, protein)}},
         "ARO_accession": aro, "ARO_id": aro, "ARO_name": name, "ARO_description": "", "ARO_category": cat}
    return m


def cutoff(kind, value):
    return {kind: {"param_type": "protein search bit-score", "param_type_id": "40725", "param_description": "",
                   "param_value": value}}


def main():
    card = read_fasta(sys.argv[1])
    res = read_fasta(sys.argv[2])
    beta = category(("AMR Gene Family", "TEM beta-lactamase"), ("Drug Class", "cephalosporin"),
                    ("Drug Class", "penam"), ("Resistance Mechanism", "antibiotic inactivation"),
                    ("Antibiotic", "ampicillin"))
    doc = {}
    homologs = [("1001", "TEM-1", "3000873", "500"), ("1002", "KPC-2", "3002312", "500"),
                ("1003", "CTX-M-15", "3001878", "500"), ("1004", "OXA-48", "3001782", "450"),
                ("1005", "NDM-1", "3000589", "500")]
    for mid, gene, aro, cut in homologs:
        doc[mid] = model(mid, gene, "40292", "protein homolog model", aro,
                         cutoff("lsearchp_bit_score", cut), card_seq(card, gene), beta)
    # SHV-1 as a protein variant model: the listed mutations are the residues in which the
    # installed gene collection's SHV-12 protein differs from SHV-1, plus one that SHV-12 does not carry.
    shv1 = translate(card_seq(card, "SHV-1"))
    shv12 = translate(res["blaSHV-12_1_KF976405"])
    diffs = ["%s%d%s" % (a, i + 1, b) for i, (a, b) in enumerate(zip(shv1, shv12)) if a != b]
    snps = diffs + ["A50T"]
    params = cutoff("lsearchp_bit_score", "500")
    params["snp"] = {"param_type": "single resistance variant", "param_type_id": "36301",
                     "param_description": "", "param_value": {str(9000 + i): s for i, s in enumerate(snps)},
                     "Curated-R": {"1": diffs[0]}}
    doc["1006"] = model("1006", "SHV-1 variant", "40293", "protein variant model", "3001059", params,
                        card_seq(card, "SHV-1"), beta)
    # An overexpression model on OXA-1's protein with one listed mutation.
    params = cutoff("lsearchp_bit_score", "400")
    params["snp"] = {"param_type": "single resistance variant", "param_type_id": "36301",
                     "param_description": "", "param_value": {"9100": "S73T"}}
    doc["1007"] = model("1007", "OXA-1 overexpression", "41091", "protein overexpression model", "3001396",
                        params, card_seq(card, "OXA-1"), beta)
    # An rRNA gene variant model on a nucleotide reference (its mutation list names bases).
    params = cutoff("lsearchn_bit_score", "400")
    params["snp"] = {"param_type": "single resistance variant", "param_type_id": "36301",
                     "param_description": "", "param_value": {"9200": "C100T", "9201": "A200G"}}
    doc["1008"] = model("1008", "Escherichia coli 16S rRNA mutation", "40295", "rRNA gene variant model",
                        "3003403", params, card_seq(card, "VIM-2"), category(("Drug Class", "aminoglycoside")),
                        protein=False)
    # Models the build must leave out with a warning: no cut-off, and no mutation list.
    doc["1009"] = model("1009", "no cut-off", "40292", "protein homolog model", "3000001", {},
                        card_seq(card, "TEM-2"), beta)
    doc["1010"] = model("1010", "no snp", "40293", "protein variant model", "3000002",
                        cutoff("lsearchp_bit_score", "500"), card_seq(card, "TEM-3"), beta)
    doc["_metadata"] = {"data_version": "test", "date": "2026-12-17"}
    json.dump(doc, sys.stdout, indent=1)
    sys.stdout.write("\n")


main()
