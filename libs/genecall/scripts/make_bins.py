#!/usr/bin/env python3
"""Builds the fifty built-in metagenomic gene models as a C++ source.

genecall's own single-genome training learns a model on each of a few real genomes spread
over GC content; each built-in model is the mean of those genome models weighted by how near
each genome's GC content is to the model's. Every genome is trained twice, once as it comes
(Shine-Dalgarno start model) and once with -n (upstream motif model); a model that uses
Shine-Dalgarno motifs blends the first, the others the second. What each model is
(organism, domain, GC content, translation table, Shine-Dalgarno use) stays as published; only
the weights are learnt here. The genomes come from Debian data packages that
scripts/install-deps unpacks into data/, each the example data of a program that does another
job than ours (the package and what its program does are named beside each genome below); none
of the Klebsiella assemblies that the tests measure on is among them. The lowest GC content is
Staphylococcus aureus (33 %); the models below it lean on that genome alone.

Usage: make_bins.py GENECALL [OUTPUT.cpp]
GENECALL is a built genecall program (build/bin/genecall); run from the repository root.
The output (default libs/genecall/src/data/bin_tables_data.cpp) is checked into the repository.
"""

import gzip
import math
import os
import struct
import subprocess
import sys
import tarfile
import tempfile

# (organism, domain, GC %) of the fifty published models, in their order.
DESCRIPTIONS = [
    ("Mycoplasma_bovis_PG45", "B", 29.31),
    ("Mycoplasma_pneumoniae_M129", "B", 40.01),
    ("Mycoplasma_suis_Illinois", "B", 31.08),
    ("Aeropyrum_pernix_K1", "A", 56.31),
    ("Akkermansia_muciniphila_ATCC_BAA_835", "B", 55.76),
    ("Anaplasma_marginale_Maries", "B", 49.76),
    ("Anaplasma_phagocytophilum_HZ", "B", 41.64),
    ("Archaeoglobus_fulgidus_DSM_4304", "A", 48.58),
    ("Bacteroides_fragilis_NCTC_9343", "B", 43.19),
    ("Brucella_canis_ATCC_23365", "B", 57.21),
    ("Burkholderia_rhizoxinica_HKI_454", "B", 59.7),
    ("Candidatus_Amoebophilus_asiaticus_5a2", "B", 35.05),
    ("Candidatus_Korarchaeum_cryptofilum_OPF8", "A", 49.0),
    ("Catenulispora_acidiphila_DSM_44928", "B", 69.77),
    ("Cenarchaeum_symbiosum_B", "A", 57.19),
    ("Chlorobium_phaeobacteroides_BS1", "B", 48.93),
    ("Chlorobium_tepidum_TLS", "B", 56.53),
    ("Desulfotomaculum_acetoxidans_DSM_771", "B", 41.55),
    ("Desulfurococcus_kamchatkensis_1221n", "B", 45.34),
    ("Erythrobacter_litoralis_HTCC2594", "B", 63.07),
    ("Escherichia_coli_UMN026", "B", 50.72),
    ("Haloquadratum_walsbyi_DSM_16790", "A", 47.86),
    ("Halorubrum_lacusprofundi_ATCC_49239", "A", 57.14),
    ("Hyperthermus_butylicus_DSM_5456", "A", 53.74),
    ("Ignisphaera_aggregans_DSM_17230", "A", 35.69),
    ("Marinobacter_aquaeolei_VT8", "B", 57.27),
    ("Methanopyrus_kandleri_AV19", "A", 61.16),
    ("Methanosphaerula_palustris_E1_9c", "A", 55.35),
    ("Methanothermobacter_thermautotrophicus_Delta_H", "B", 49.54),
    ("Methylacidiphilum_infernorum_V4", "B", 45.48),
    ("Mycobacterium_leprae_TN", "B", 57.8),
    ("Natrialba_magadii_ATCC_43099", "A", 61.42),
    ("Orientia_tsutsugamushi_Boryong", "B", 30.53),
    ("Pelotomaculum_thermopropionicum_SI", "B", 52.96),
    ("Prochlorococcus_marinus_MIT_9313", "B", 50.74),
    ("Pyrobaculum_aerophilum_IM2", "A", 51.36),
    ("Ralstonia_solanacearum_PSI07", "B", 66.13),
    ("Rhizobium_NGR234", "B", 58.49),
    ("Rhodococcus_jostii_RHA1", "B", 65.05),
    ("Rickettsia_conorii_Malish_7", "B", 32.44),
    ("Rothia_dentocariosa_ATCC_17931", "B", 53.69),
    ("Shigella_dysenteriae_Sd197", "B", 51.25),
    ("Synechococcus_CC9605", "B", 59.22),
    ("Synechococcus_JA_2_3B_a_2_13_", "B", 58.45),
    ("Thermoplasma_volcanium_GSS1", "A", 39.92),
    ("Treponema_pallidum_Nichols", "B", 52.77),
    ("Tropheryma_whipplei_TW08_27", "B", 46.31),
    ("Xenorhabdus_nematophila_ATCC_19061", "B", 44.15),
    ("Xylella_fastidiosa_Temecula1", "B", 51.78),
    ("_Nostoc_azollae__0708", "B", 38.45),
]
# Models that use the mitochondrial/mycoplasma code; all others use table 11.
TABLE4 = {0, 1, 2}
# Models that do not use Shine-Dalgarno motifs.
NON_SD = {1, 2, 3, 4, 7, 8, 11, 12, 14, 15, 21, 22, 26, 29, 31, 34, 35, 42}

DOC = "data/{}/usr/share/doc/"
# Training genomes: one of each species, spread over GC content. A path inside a tar archive
# is written ARCHIVE:MEMBER.
# ragout-examples: the example genomes of a reference-guided scaffolder (it orders and orients
# contigs along related complete genomes).
RAGOUT = DOC.format("ragout") + "ragout/examples/"
# abacas-examples: the example data of a contig orderer (it places contigs along a reference).
ABACAS = DOC.format("abacas") + "abacas-examples/"
# kmer-examples: the test data of a suite of k-mer counting, genome comparison, mapping and FASTA
# utility tools.
KMER = DOC.format("kmer") + "kmer-examples/test_data.tar.gz:"
GENOMES = [
    ("Staphylococcus aureus N315", RAGOUT + "S.Aureus/references/N315.fasta.gz"),
    ("Helicobacter pylori G27", RAGOUT + "H.Pylori/references/G27.fasta.gz"),
    ("Streptococcus suis SC84", ABACAS + "SS_SC84.dna.gz"),
    ("Vibrio cholerae O395", RAGOUT + "V.Cholerae/references/O395.fasta.gz"),
    ("Escherichia coli K-12 MG1655", RAGOUT + "E.Coli/references/MG1655-K12.fasta.gz"),
    ("Mycobacterium leprae TN", KMER + "GCF_000195855.1_ASM19585v1_genomic.fna"),
    ("Mycobacterium tuberculosis H37Rv", KMER + "GCF_000195955.2_ASM19595v2_genomic.fna"),
]

UNTAGGED = 558392
MOTIF_CELLS = 4 * 4 * 4096


def unpack(path, dest):
    """Writes the genome at path (plain, gzip, or a tar member) to dest."""
    if ":" in path:
        archive, member = path.split(":", 1)
        with tarfile.open(archive) as tar:
            data = tar.extractfile(tar.getmember(member)).read()
    elif path.endswith(".gz"):
        with gzip.open(path, "rb") as f:
            data = f.read()
    else:
        with open(path, "rb") as f:
            data = f.read()
    with open(dest, "wb") as f:
        f.write(data)


def read_untagged(path):
    """Fields of a training file written by genecall (the untagged layout)."""
    with open(path, "rb") as f:
        b = f.read()
    if len(b) != UNTAGGED:
        sys.exit(f"{path}: {len(b)} bytes, expected {UNTAGGED}")
    t = {}
    t["gc"], t["trans_table"] = struct.unpack_from("<di", b, 0)
    t["start_weight"] = struct.unpack_from("<d", b, 16)[0]
    t["frame_bias"] = struct.unpack_from("<3d", b, 24)
    t["start_type_weights"] = struct.unpack_from("<3d", b, 48)
    t["uses_sd"] = struct.unpack_from("<i", b, 72)[0]
    t["rbs_weights"] = struct.unpack_from("<28d", b, 80)
    t["ups_comp"] = struct.unpack_from("<128d", b, 304)
    t["motif_weights"] = struct.unpack_from(f"<{MOTIF_CELLS}d", b, 1328)
    t["no_motif_weight"] = struct.unpack_from("<d", b, 525616)[0]
    t["dicodon_scores"] = struct.unpack_from("<4096d", b, 525624)
    return t


def train(genecall, genome, work, tag):
    """Trains genecall on one genome in both start models."""
    seq = os.path.join(work, tag + ".seq")
    unpack(genome, seq)
    out = {}
    for kind, extra in (("sd", []), ("nonsd", ["-n"])):
        trn = os.path.join(work, f"{tag}.{kind}.trn")
        subprocess.run([genecall, "-q", *extra, "-t", trn, "-i", seq], check=True, stdout=subprocess.DEVNULL)
        out[kind] = read_untagged(trn)
    os.remove(seq)
    return out


# Width, in GC percentage points, of the nearness weight of a genome to a model.
SPREAD = 4.0


def blend(trained, gc_pct, kind):
    """Weighted mean of the genomes' weights, by nearness in GC content: a model for organisms
    of that GC content rather than for one genome. A model far from every genome takes the
    nearest alone."""
    ws = [math.exp(-((100 * m["sd"]["gc"] - gc_pct) / SPREAD) ** 2) for _, m in trained]
    if sum(ws) < 1e-12:
        near = min(range(len(trained)), key=lambda k: abs(100 * trained[k][1]["sd"]["gc"] - gc_pct))
        ws = [1.0 if i == near else 0.0 for i in range(len(trained))]
    tot = sum(ws)
    ws = [w / tot for w in ws]
    out = {}
    for key in ("start_type_weights", "frame_bias", "rbs_weights", "ups_comp", "motif_weights", "dicodon_scores"):
        arrays = [m[kind][key] for _, m in trained]
        out[key] = [sum(w * a[i] for w, a in zip(ws, arrays) if w > 0) for i in range(len(arrays[0]))]
    out["no_motif_weight"] = sum(w * m[kind]["no_motif_weight"] for w, (_, m) in zip(ws, trained))
    names = ", ".join(f"{n} {w:.2f}" for w, (n, _) in sorted(zip(ws, trained), key=lambda x: -x[0]) if w >= 0.05)
    return names, out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_bins.py GENECALL [OUTPUT.cpp]")
    genecall = os.path.abspath(sys.argv[1])
    output = sys.argv[2] if len(sys.argv) == 3 else "libs/genecall/src/data/bin_tables_data.cpp"
    trained = []
    with tempfile.TemporaryDirectory() as work:
        for k, (name, path) in enumerate(GENOMES):
            if not os.path.exists(path.split(":")[0]):
                sys.exit(f"{path}: missing (run scripts/install-deps)")
            m = train(genecall, path, work, f"g{k}")
            print(f"{name}: GC {100 * m['sd']['gc']:.2f}%, own start model "
                  f"{'Shine-Dalgarno' if m['sd']['uses_sd'] else 'motif'}", file=sys.stderr)
            trained.append((name, m))

    heads, descs, rbs, ups, dicodon, motifs = [], [], [], [], [], []
    for index, (organism, domain, gc_pct) in enumerate(DESCRIPTIONS):
        table = 4 if index in TABLE4 else 11
        uses_sd = 0 if index in NON_SD else 1
        name, t = blend(trained, gc_pct, "sd" if uses_sd else "nonsd")
        gc = round(gc_pct, 1) / 100.0
        stw = ", ".join(f"{x:.9g}" for x in t["start_type_weights"])
        fb = ", ".join(f"{x:.9g}" for x in t["frame_bias"])
        heads.append(f"    {{{gc:.4f}, {table}, {uses_sd}, {{{stw}}}, {{{fb}}}, {t['no_motif_weight']:.9g}}},"
                     f"  // {index} {organism}: {name}\n")
        descs.append(f'    {{"{organism}", "{domain}", {gc_pct!r}}},\n')
        rbs.append("    {" + ", ".join(f"{x:.9g}" for x in t["rbs_weights"]) + "},\n")
        ups.append("    {" + ", ".join(f"{x:.9g}" for x in t["ups_comp"]) + "},\n")
        dicodon.append("    {" + ", ".join(f"{x:.6g}" for x in t["dicodon_scores"]) + "},\n")
        if not uses_sd:
            # Motif weights are the floor -4 except for the motifs training found; the floor is
            # filled in when the block is made.
            for cell, w in enumerate(t["motif_weights"]):
                if abs(w + 4.0) > 1e-9:
                    motifs.append(f"    {{{index}, {cell}, {w:.9g}}},\n")
    out = ["// Generated by libs/genecall/scripts/make_bins.py; do not edit.\n",
           "// Weights of the fifty built-in metagenomic gene models: means of the models that genecall's\n",
           "// single-genome training learns on the real genomes named beside each head, by their weight.\n",
           '#include "data/bin_tables.hpp"\n\nnamespace orvan::genecall::data {\n\n',
           "const std::array<BinHead, 50> kBinHeads = {{\n", *heads, "}};\n\n",
           "const std::array<BinDescription, 50> kBinDescriptions = {{\n", *descs, "}};\n\n",
           "const double kBinRbs[50][28] = {\n", *rbs, "};\n\n",
           "const double kBinUpstream[50][128] = {\n", *ups, "};\n\n",
           "const float kBinDicodon[50][4096] = {\n", *dicodon, "};\n\n",
           "const BinMotif kBinMotifs[] = {\n", *motifs, "};\n",
           "const std::size_t kBinMotifCount = sizeof kBinMotifs / sizeof kBinMotifs[0];\n\n",
           "}  // namespace orvan::genecall::data\n"]
    with open(output, "w") as f:
        f.write("".join(out))
    print(f"{output}: {len(motifs)} motif weights", file=sys.stderr)


if __name__ == "__main__":
    main()
