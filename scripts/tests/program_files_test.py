#!/usr/bin/env python3
"""One table of every program's files, and the hostile cases run over all of it.

For each program (or subcommand, or way of running one) the table gives the command line of a
small run, every input it reads (its databases' files included) and every output it writes, in
every folder. Over each row it runs, each case as a process in a folder of its own under a time
limit:

- the plain run: exit 0 and every listed output written (the table says what the program does);
- an output named as an input, by the same name, by another spelling of it, as a hard link to it
  and as a symbolic link to it: refused (non-zero exit, both files named) or completed with exit 0,
  and the input intact either way (hashed before and after);
- the input replaced by an endless character device (refused, the file named) or by a FIFO fed
  once (refused, the file named, or read to its end: exit 0, every output written);
- a sequence input cut inside a record or with a quality line shorter than its sequence (FASTQ),
  or of random bytes, or of NUL bytes: refused with the file named, never exit 0.

No case may pass the time limit or end by a signal. A program, an input or an output added later
is covered by every case once it is added to the table.

Which pairs: every output against the first input, and the first output against every other
input. A FASTA input gets neither FASTQ case (a FASTA record cut short is still FASTA).

Not in the table: orvan-engine (a run's request, records and stage files have their own tests,
engine_*); jarlauncher, searchshim and optbridge, which start another program kept beside them
and write nothing of their own but optbridge's copy of its report (checked against its -i file);
taxsorter-demodb, which reads nothing.

Usage: program_files_test.py BIN_FOLDER [WORD...]
  WORD: run only the rows whose name holds one of the words.
"""
import concurrent.futures
import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

LIMIT = 5  # seconds a case may take; none that passes takes half a second, on two cores too
DEVICE_REASON = "a character device, not a file (a device may never end)"
READ_TWICE = "a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular file"
BROKEN = ("cut inside a record", "a quality shorter than its sequence", "random bytes", "NUL bytes")


class In:
    """An input of a row: its path in the case's folder; `kind` "fasta" or "fastq" for a sequence
    input (which gets the broken cases). `device` and `fifo` are the exact refusals expected (with
    {IN} for the path and {LABEL} for its file name), `done` checks a run that read a FIFO to its
    end (given the case's folder and the process's result); without them the checks are generic."""

    def __init__(self, path, kind=None, device=None, fifo=None, done=None, found=False):
        self.path, self.kind, self.device, self.fifo, self.done = path, kind, device, fifo, done
        # Found by searching a folder, where a file that is not a regular file is passed over (no
        # refusal: the run completes without reading it).
        self.found = found


class Out:
    """An output of a row: its path in the case's folder. `arg`: the command line names it (as
    {OUT:path}); `derived`: its name is made from the first input's, so that input cannot be put
    in its place under the same name."""

    def __init__(self, path, arg=False, derived=False, read_when_present=False):
        self.path, self.arg, self.derived = path, arg, derived
        # Read instead of written when it exists (genecall's training file): a link there to an
        # input is read as such a file, and a refusal names this file only.
        self.read_when_present = read_when_present


class Row:
    """A program run: `argv` with {BIN} for the programs' folder, {FX} for the shared read-only
    fixtures, {IN:path} and {OUT:path} for the inputs and outputs that the command line names;
    `files` maps a path of the case's folder to the fixture copied there (a file or a folder), or
    None for an empty folder."""

    def __init__(self, name, argv, files, inputs, outputs, env=None, names_file=True, accepts=()):
        self.name, self.argv, self.files, self.inputs, self.outputs, self.env = name, argv, files, inputs, outputs, env
        # False where the program's refusal of a broken input is its fixed message, which names no
        # file (the reason alone).
        self.names_file = names_file
        # Broken inputs that the program reads as its format says (not a failure there).
        self.accepts = accepts


def test_data(tree, program, *parts):
    """A file or folder of a program's own test data in the source tree."""
    return os.path.join(tree, "tools", program, "tests", "data", *parts)


def fasta(name, seq):
    return ">" + name + "\n" + "\n".join(seq[i:i + 70] for i in range(0, len(seq), 70)) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def digest(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def run(argv, cwd, env=None):
    """The program's status and what it said, or None when it passed the time limit (its whole
    process group is then killed)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=full_env, start_new_session=True)
    try:
        out, err = p.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None
    return p.returncode, out.decode(errors="replace") + err.decode(errors="replace")


class Feeder:
    """Writes bytes into a FIFO once a reader opens it, then closes it. It gives up when told to
    (the program ended without opening it) or after the time limit."""

    def __init__(self, fifo, data):
        self.stop = threading.Event()
        self.fed = False
        self.thread = threading.Thread(target=self._feed, args=(fifo, data))
        self.thread.start()

    def _feed(self, fifo, data):
        end = time.monotonic() + LIMIT + 5
        while not self.stop.is_set() and time.monotonic() < end:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # no reader yet
                time.sleep(0.01)
                continue
            os.set_blocking(fd, True)
            try:
                os.write(fd, data)
                self.fed = True
            except BrokenPipeError:
                pass
            finally:
                os.close(fd)
            return

    def join(self):
        self.stop.set()
        self.thread.join()


def make_fixtures(b, d):
    """Small inputs and databases, shared read-only by every case (each case copies what it uses)."""
    rng = random.Random(155)
    genome = "".join(rng.choice("ACGT") for _ in range(60000))
    write(os.path.join(d, "ref.fa"), fasta("chr1", genome[:20000]))
    write(os.path.join(d, "contigs.fa"), fasta("c1", genome[:30000]) + fasta("c2", genome[30000:]))
    comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
    with open(os.path.join(d, "reads.fq"), "w") as f1, open(os.path.join(d, "reads_2.fq"), "w") as f2:
        for i in range(200):
            s = rng.randrange(0, 19600)
            f1.write("@r%d/1\n%s\n+\n%s\n" % (i, genome[s:s + 150], "I" * 150))
            mate = "".join(comp[c] for c in reversed(genome[s + 250:s + 400]))
            f2.write("@r%d/2\n%s\n+\n%s\n" % (i, mate, "I" * 150))
    write(os.path.join(d, "proteins.fa"), fasta("p1", "MSIQHFRVALIPFFAAFCLPVFA") +
          fasta("p2", "MKKLLPTAAAGLLLLAAQPAMAMDIGINSDPNSSSVDKLAAALEHHHHHH"))
    write(os.path.join(d, "limits.txt"), "duplication\twarn\t70\nduplication\terror\t50\nkmer\tignore\t1\n")
    tools = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    # The contig screen's database: one gene of the genome.
    write(os.path.join(d, "screen/genes/sequences"),
          fasta("ncbi~~~geneA~~~ACC1~~~BETA-LACTAM class A, beta-lactamase", genome[1000:1900]))
    subprocess.run([b("contigscreen"), "--setupdb", "--datadir", os.path.join(d, "screen")], check=True,
                   capture_output=True, timeout=60)
    # The classifier's demonstration database, with reads of its own taxa.
    subprocess.run([b("taxsorter-demodb"), os.path.join(d, "taxa"), "1"], check=True, capture_output=True, timeout=120)
    # The marker finder's test database, indexed as its update indexes it.
    shutil.copytree(test_data(tools, "markerhunt", "db"), os.path.join(d, "mdb"))
    for name, kind in (("AMRProt.fa", "prot"), ("AMR_CDS.fa", "nucl"), ("AMR_DNA-Escherichia.fa", "nucl")):
        src = os.path.join(d, "mdb", name)
        subprocess.run([b("makelsearchdb"), "--in", src, "--dbtype", kind, "--out", src[:-3]], check=True,
                       capture_output=True, timeout=60)
    subprocess.run([b("profpress"), os.path.join(d, "mdb/AMR.LIB")], check=True, capture_output=True, timeout=60)
    # The point-mutation finder's test database.
    shutil.copytree(test_data(tools, "mutscan", "db"), os.path.join(d, "mutdb"))
    # The resistance gene identifier's local database, built from its test card.json.
    os.makedirs(os.path.join(d, "localDB"))
    shutil.copy(test_data(tools, "cardmatch", "card.json"), os.path.join(d, "localDB/card.json"))
    subprocess.run([b("cardmatch"), "database", "--card_json", os.path.join(d, "localDB/card.json")], check=True,
                   capture_output=True, timeout=60)
    # A typing scheme of two loci whose first alleles are in the contigs.
    alleles = {"gapA": genome[2000:2450], "infB": genome[40000:40320]}
    write(os.path.join(d, "mlst/pubmlst/kpneumoniae/kpneumoniae.txt"), "ST\tgapA\tinfB\n7\t1\t1\n8\t1\t2\n")
    for locus, seq in alleles.items():
        write(os.path.join(d, "mlst/pubmlst/kpneumoniae", locus + ".tfa"),
              fasta(locus + "_1", seq) + fasta(locus + "_2", seq[:-1] + ("A" if seq[-1] != "A" else "C")))
    write(os.path.join(d, "mlst/lsearch/mlst.fa"),
          "".join(fasta("kpneumoniae.%s_1" % locus, seq) for locus, seq in alleles.items()))
    subprocess.run([b("makelsearchdb"), "--in", os.path.join(d, "mlst/lsearch/mlst.fa"), "--dbtype", "nucl", "--out",
                    os.path.join(d, "mlst/lsearch/mlst.fa")], check=True, capture_output=True, timeout=60)
    # The k-mer aligner's index of the reference, the protein aligner's database and a search
    # database of each kind.
    subprocess.run([b("refhits"), "index", "-i", os.path.join(d, "ref.fa"), "-o", os.path.join(d, "refdb")],
                   check=True, capture_output=True, timeout=60)
    subprocess.run([b("protscan"), "makedb", "--in", os.path.join(d, "proteins.fa"), "-d", os.path.join(d, "pdb")],
                   check=True, capture_output=True, timeout=60)
    os.makedirs(os.path.join(d, "sdb"))
    for src, kind in (("contigs.fa", "nucl"), ("proteins.fa", "prot")):
        subprocess.run([b("makelsearchdb"), "--in", os.path.join(d, src), "--dbtype", kind, "--out",
                        os.path.join(d, "sdb", kind)], check=True, capture_output=True, timeout=60)
    # An rRNA gene, copies of it that differ a little, and the profile made of them.
    rna = genome[5000:5300]
    write(os.path.join(d, "rna/reference.fa"), fasta("r", rna))
    copies = ""
    for n in range(4):
        x = list(rna)
        for _ in range(5):
            x[rng.randrange(len(x))] = rng.choice("ACGT")
        copies += fasta("c%d" % n, "".join(x))
    write(os.path.join(d, "rna/copies.fa"), copies)
    subprocess.run([b("rrnaprofile"), "--name", "16S_rRNA", "--reference", os.path.join(d, "rna/reference.fa"),
                    "--copies", os.path.join(d, "rna/copies.fa"), "-o", os.path.join(d, "rna/profile.txt"), "--seed",
                    "1"], check=True, capture_output=True, timeout=60)
    # An analysis folder holding a read quality report, for the QC report aggregator.
    os.makedirs(os.path.join(d, "analysis"))
    shutil.copy(os.path.join(d, "reads.fq"), os.path.join(d, "analysis/reads.fq"))
    subprocess.run([b("readlens"), "-q", os.path.join(d, "analysis/reads.fq")], check=True, capture_output=True,
                   timeout=60)
    for name in ("reads.fq", "reads_readlens.zip", "reads_readlens.html"):
        os.remove(os.path.join(d, "analysis", name))
    # The classifier's database builder: a taxonomy of two genomes.
    write(os.path.join(d, "build/taxonomy.tsv"),
          "1\t1\tno rank\troot\n2\t1\tspecies\tSpecies one\n3\t1\tspecies\tSpecies two\n")
    write(os.path.join(d, "build/genomes.tsv"), "2\tg2.fa\n3\tg3.fa\n")
    write(os.path.join(d, "build/g2.fa"), fasta("g2", genome[:20000]))
    write(os.path.join(d, "build/g3.fa"), fasta("g3", genome[20000:40000]))


def table():
    annot = ["--norrna", "--notrna", "--nocrispr", "--notbl2asn", "--noanno"]

    def data_file(path, text):
        return lambda w, r: text in open(os.path.join(w, path), errors="replace").read()

    mdb_files = ["AMR.LIB", "AMRProt.fa", "fam.tsv", "AMR_CDS.fa", "AMRProt-mutation.tsv", "AMRProt-suppress.tsv",
                 "AMRProt-susceptible.tsv", "AMR_DNA-Escherichia.tsv", "ReferenceGeneCatalog.txt", "taxgroup.tsv",
                 "version.txt", "AMRProt.pin", "AMR_CDS.nin", "AMR.LIB.p3m"]
    mutdb = "mutdb/klebsiella_pneumoniae/"
    graphasm_outputs = ["contigs.fasta", "scaffolds.fasta", "before_rr.fasta", "contigs.paths", "scaffolds.paths",
                        "assembly_graph.fastg", "assembly_graph_with_scaffolds.gfa",
                        "assembly_graph_after_simplification.gfa"]
    rows = [
        Row("readscrub", ["{BIN}/readscrub", "-A", "-i", "{IN:reads.fq}", "-o", "{OUT:out.fq}", "-j", "{OUT:r.json}",
                          "-H", "{OUT:r.html}"], {"reads.fq": "reads.fq"},
            [In("reads.fq", "fastq", device="ERROR: '{IN}' is " + DEVICE_REASON,
                done=lambda w, r: open(os.path.join(w, "out.fq")).read().count("\n+\n") == 200)],
            [Out("out.fq", arg=True), Out("r.json", arg=True), Out("r.html", arg=True)]),
        Row("readscrub, adapters detected",
            ["{BIN}/readscrub", "-i", "{IN:reads.fq}", "-o", "{OUT:out.fq}", "-j", "{OUT:r.json}", "-H",
             "{OUT:r.html}"], {"reads.fq": "reads.fq"},
            [In("reads.fq", "fastq", device="ERROR: '{IN}' is " + DEVICE_REASON,
                fifo="ERROR: '{IN}' is a FIFO or a socket, read only once, and adapter detection would read it first")],
            [Out("out.fq", arg=True), Out("r.json", arg=True), Out("r.html", arg=True)], names_file=False),
        Row("readscrub, paired",
            ["{BIN}/readscrub", "-i", "{IN:reads.fq}", "-I", "{IN:reads_2.fq}", "-o", "{OUT:out_1.fq}", "-O",
             "{OUT:out_2.fq}", "--unpaired1", "{OUT:u1.fq}", "--failed-out", "{OUT:failed.fq}", "-j", "{OUT:r.json}",
             "-H", "{OUT:r.html}"], {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"},
            [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")],
            [Out("out_1.fq", arg=True), Out("out_2.fq", arg=True), Out("u1.fq", arg=True), Out("failed.fq", arg=True),
             Out("r.json", arg=True), Out("r.html", arg=True)]),
        Row("readlens", ["{BIN}/readlens", "-q", "-o", "out", "-l", "{IN:limits.txt}", "{IN:reads.fq}"],
            {"reads.fq": "reads.fq", "limits.txt": "limits.txt", "out": None},
            [In("reads.fq", "fastq", device="Cannot open file: {IN}: cannot read {IN}: it is " + DEVICE_REASON,
                done=data_file("out/reads_readlens/readlens_data.txt", "Total Sequences\t200\n")),
             In("limits.txt")],
            [Out("out/reads_readlens.html", derived=True), Out("out/reads_readlens.zip", derived=True),
             Out("out/reads_readlens/readlens_data.txt", derived=True),
             Out("out/reads_readlens/summary.txt", derived=True),
             Out("out/reads_readlens/readlens_report.html", derived=True)]),
        Row("genecall", ["{BIN}/genecall", "-f", "gff", "-i", "{IN:contigs.fa}", "-o", "{OUT:genes.gff}",
                         "-a", "{OUT:genes.faa}", "-d", "{OUT:genes.ffn}", "-s", "{OUT:starts.txt}"],
            {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta", device="cannot read {IN}: it is " + DEVICE_REASON,
                done=data_file("genes.gff", "\tCDS\t"))],
            [Out("genes.gff", arg=True), Out("genes.faa", arg=True), Out("genes.ffn", arg=True),
             Out("starts.txt", arg=True)], names_file=False),
        Row("genecall, training", ["{BIN}/genecall", "-i", "{IN:contigs.fa}", "-t", "{OUT:train.trn}"],
            {"contigs.fa": "contigs.fa"}, [In("contigs.fa", "fasta")], [Out("train.trn", arg=True, read_when_present=True)],
            names_file=False),
        Row("contigscreen", ["{BIN}/contigscreen", "--datadir", "screen", "--db", "genes", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "screen": "screen"},
            [In("contigs.fa", "fasta",
                device="contigscreen: erreur : Le FASTA {IN} est un périphérique caractère, pas un fichier",
                fifo="contigscreen: erreur : Le FASTA {IN} est un tube nommé (FIFO), lu une seule fois, alors que les "
                     "contigs sont lus deux fois : donner un fichier"),
             In("screen/genes/sequences.nin"), In("screen/genes/sequences.nsq"), In("screen/genes/sequences.nhr")],
            []),
        Row("contigscreen, database set-up", ["{BIN}/contigscreen", "--setupdb", "--datadir", "screen"],
            {"screen/genes/sequences": "screen/genes/sequences"}, [In("screen/genes/sequences", "fasta")],
            [Out("screen/genes/sequences.nin"), Out("screen/genes/sequences.nsq"),
             Out("screen/genes/sequences.nhr")]),
        Row("taxsorter", ["{BIN}/taxsorter", "--db", "taxa", "--report", "{OUT:report.txt}", "--report-mpa",
                          "{OUT:report.mpa}", "-o", "{OUT:classified.out}", "{IN:demo_R1.fastq}"],
            {"demo_R1.fastq": "taxa/demo_R1.fastq", "taxa/hash.tsd": "taxa/hash.tsd",
             "taxa/taxo.tsd": "taxa/taxo.tsd", "taxa/opts.tsd": "taxa/opts.tsd"},
            [In("demo_R1.fastq", "fastq", device="taxsorter: {IN}: " + DEVICE_REASON,
                done=lambda w, r: "sequences classified" in r[1] or " 0 sequences unclassified" in r[1]),
             In("taxa/hash.tsd"), In("taxa/taxo.tsd"), In("taxa/opts.tsd")],
            [Out("report.txt", arg=True), Out("report.mpa", arg=True), Out("classified.out", arg=True)]),
        Row("taxsorter-build", ["{BIN}/taxsorter-build", "{IN:taxonomy.tsv}", "{IN:genomes.tsv}", "db"],
            {"taxonomy.tsv": "build/taxonomy.tsv", "genomes.tsv": "build/genomes.tsv", "g2.fa": "build/g2.fa",
             "g3.fa": "build/g3.fa"},
            [In("g2.fa", "fasta"), In("taxonomy.tsv"), In("genomes.tsv"), In("g3.fa", "fasta")],
            [Out("db/hash.tsd"), Out("db/taxo.tsd"), Out("db/opts.tsd")]),
        Row("asmqual", ["{BIN}/asmqual", "-t", "1", "-o", "out", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta",
                device="Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + DEVICE_REASON,
                fifo="Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + READ_TWICE)],
            [Out("out/report.txt"), Out("out/report.tsv"), Out("out/report.html"), Out("out/report.pdf"),
             Out("out/transposed_report.tsv"), Out("out/asmqual.log"), Out("out/basic_stats/GC_content_plot.pdf"),
             Out("out/basic_stats/cumulative_plot.pdf"), Out("out/basic_stats/Nx_plot.pdf"),
             Out("out/contigview_viewers/contig_size_viewer.html")]),
        Row("asmqual, reference", ["{BIN}/asmqual", "-t", "1", "-o", "out", "-r", "{IN:ref.fa}", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "ref.fa": "ref.fa"},
            [In("ref.fa", "fasta", device="I/O error reading FASTA: {IN} is " + DEVICE_REASON,
                fifo="I/O error reading FASTA: {IN} is " + READ_TWICE), In("contigs.fa", "fasta")],
            [Out("out/report.tsv"), Out("out/aligned_stats/NGAx_plot.pdf"),
             Out("out/contigs_reports/misassemblies_report.tsv"), Out("out/genome_stats/genome_info.txt")]),
        Row("annotwell", ["{BIN}/annotwell", "--outdir", "out", "--force"] + annot + ["{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta", device="Error: io: " + DEVICE_REASON + ": {IN}\n",
                done=data_file("out/ANNOTWELL.fna", ">"))],
            [Out("out/ANNOTWELL.fna"), Out("out/ANNOTWELL.gff"), Out("out/ANNOTWELL.faa"), Out("out/ANNOTWELL.ffn"),
             Out("out/ANNOTWELL.tsv"), Out("out/ANNOTWELL.txt"), Out("out/ANNOTWELL.fsa"), Out("out/ANNOTWELL.tbl")]),
        Row("makelsearchdb", ["{BIN}/makelsearchdb", "--in", "{IN:contigs.fa}", "--dbtype", "nucl", "--out", "db"],
            {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta", device="{IN} est un périphérique caractère, pas un fichier",
                fifo="{IN} est un tube nommé (FIFO), lu une seule fois, alors que la source est lue plusieurs fois : "
                     "donner un fichier")],
            [Out("db.nin"), Out("db.nsq"), Out("db.nhr"), Out("db.nin.sha256")]),
        Row("makelsearchdb, protein", ["{BIN}/makelsearchdb", "--in", "{IN:proteins.fa}", "--dbtype", "prot", "--out",
                                       "db"],
            {"proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta")],
            [Out("db.pin"), Out("db.psq"), Out("db.phr")]),
    ]
    for name, prog, query, db, kind in (("lsearchn", "lsearchn", "contigs.fa", "nucl", "nin"),
                                        ("lsearchp", "lsearchp", "proteins.fa", "prot", "pin"),
                                        ("lsearchx", "lsearchx", "contigs.fa", "prot", "pin"),
                                        ("tlsearchn", "tlsearchn", "proteins.fa", "nucl", "nin")):
        rows.append(Row(name, ["{BIN}/" + prog, "--query", "{IN:%s}" % query, "--db", "sdb/" + db, "--out",
                               "{OUT:hits.tsv}", "--outfmt", "6", "--num_threads", "1"],
                        {query: query, "sdb": "sdb"},
                        [In(query, "fasta"), In("sdb/%s.%s" % (db, kind)), In("sdb/%s.%ssq" % (db, kind[0])),
                         In("sdb/%s.%shr" % (db, kind[0]))], [Out("hits.tsv", arg=True)]))
    rows += [
        Row("markerhunt, nucleotide",
            ["{BIN}/markerhunt", "--threads", "1", "-n", "{IN:contigs.fa}", "-d", "mdb", "-o", "{OUT:found.tsv}",
             "-O", "Escherichia", "--mutation_all", "{OUT:mutations.tsv}"],
            {"contigs.fa": "contigs.fa", "mdb": "mdb"},
            [In("contigs.fa", "fasta", device="Error: cannot read {IN}: it is " + DEVICE_REASON,
                fifo="Error: cannot read {IN}: it is " + READ_TWICE)] + [In("mdb/" + f) for f in mdb_files],
            [Out("found.tsv", arg=True), Out("mutations.tsv", arg=True)]),
        Row("markerhunt, protein", ["{BIN}/markerhunt", "--threads", "1", "-p", "{IN:proteins.fa}", "-d", "mdb", "-o",
                                    "{OUT:found.tsv}"], {"proteins.fa": "proteins.fa", "mdb": "mdb"},
            [In("proteins.fa", "fasta", device="Error: cannot read {IN}: it is " + DEVICE_REASON,
                fifo="Error: cannot read {IN}: it is " + READ_TWICE), In("mdb/AMR.LIB"), In("mdb/AMRProt.fa"),
             In("mdb/fam.tsv")],
            [Out("found.tsv", arg=True)]),
        Row("anchormap, queries", ["{BIN}/anchormap", "-t", "2", "-o", "{OUT:out.paf}", "{IN:ref.fa}",
                                   "{IN:reads.fq}"], {"ref.fa": "ref.fa", "reads.fq": "reads.fq"},
            [In("reads.fq", "fastq", device="anchormap: error: reading {IN}: cannot read {IN}: it is " + DEVICE_REASON,
                done=lambda w, r: open(os.path.join(w, "out.paf")).read().count("\n") == 200)],
            [Out("out.paf", arg=True)]),
        Row("anchormap, reference", ["{BIN}/anchormap", "-t", "2", "-o", "{OUT:out.paf}", "{IN:ref.fa}",
                                     "{IN:reads.fq}"], {"ref.fa": "ref.fa", "reads.fq": "reads.fq"},
            [In("ref.fa", "fasta", device="anchormap: error: reading {IN}: cannot read {IN}: it is " + DEVICE_REASON,
                done=lambda w, r: open(os.path.join(w, "out.paf")).read().count("\n") == 200)],
            [Out("out.paf", arg=True)]),
        Row("mutscan", ["{BIN}/mutscan", "-i", "{IN:contigs.fa}", "-o", "out", "-s", "klebsiella_pneumoniae", "-m",
                        "lsearchn", "--lsearch-lib", "-p", "mutdb"], {"contigs.fa": "contigs.fa", "mutdb": "mutdb"},
            [In("contigs.fa", "fasta")] + [In(mutdb + f) for f in ("genes.txt", "phenotypes.txt", "gyrA.fsa",
                                                                     "parC.fsa")],
            [Out("out/MutScan_results.txt"), Out("out/MutScan_table.txt")]),
        Row("graphasm-bin", ["{BIN}/graphasm-bin", "out", "-s", "{IN:reads.fq}", "-k", "21,33", "-t", "2"],
            {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")],
            [Out("out/" + f) for f in graphasm_outputs] + [Out("out/K33/final_contigs.fasta")],
            env={"GRAPHASM_NUM_THREADS": "2"}),
        Row("graphasm-driver", ["{BIN}/graphasm-driver", "-o", "out", "--isolate", "-s", "{IN:reads.fq}", "-k", "21",
                                "-t", "2", "-m", "4"],
            {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")],
            [Out("out/" + f) for f in ["params.txt", "graphasm.log", "input_dataset.yaml", "dataset.info"] +
             graphasm_outputs[:2]] + [Out("out/K21/final_contigs.fasta")],
            env={"GRAPHASM_BIN": ""}),
        Row("seqtyper", ["{BIN}/seqtyper", "--lsearch-lib", "--datadir", "mlst/pubmlst", "--lsearchdb",
                         "mlst/lsearch/mlst.fa", "--outfile", "{OUT:st.tsv}", "--json", "{OUT:st.json}", "--novel",
                         "{OUT:novel.fa}", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa", "mlst": "mlst"},
            [In("contigs.fa", "fasta"), In("mlst/lsearch/mlst.fa"), In("mlst/pubmlst/kpneumoniae/kpneumoniae.txt"),
             In("mlst/pubmlst/kpneumoniae/gapA.tfa"), In("mlst/lsearch/mlst.fa.nin")],
            [Out("st.tsv", arg=True), Out("st.json", arg=True), Out("novel.fa", arg=True)]),
        Row("refhits", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb", "-vcf", "-sam", "0"],
            {"reads.fq": "reads.fq", "refdb.comp.b": "refdb.comp.b", "refdb.length.b": "refdb.length.b",
             "refdb.name": "refdb.name", "refdb.seq.b": "refdb.seq.b"},
            [In("reads.fq", "fastq"), In("refdb.comp.b"), In("refdb.length.b"), In("refdb.name"), In("refdb.seq.b")],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz"), Out("res.vcf.gz")]),
        Row("refhits, index", ["{BIN}/refhits", "index", "-i", "{IN:ref.fa}", "-o", "db"], {"ref.fa": "ref.fa"},
            [In("ref.fa", "fasta")], [Out("db.comp.b"), Out("db.length.b"), Out("db.name"), Out("db.seq.b")]),
        Row("cardmatch", ["{BIN}/cardmatch", "main", "-i", "{IN:contigs.fa}", "-o", "out/r", "-t", "contig",
                          "--local", "-n", "1"], {"contigs.fa": "contigs.fa", "localDB": "localDB"},
            [In("contigs.fa", "fasta"), In("localDB/card.json"), In("localDB/proteindb.fsa")],
            [Out("out/r.json"), Out("out/r.txt"), Out("out/contigs.fa.temp.contig.fsa", derived=True)]),
        Row("cardmatch, protein", ["{BIN}/cardmatch", "main", "-i", "{IN:proteins.fa}", "-o", "out/r", "-t",
                                   "protein", "--local", "-n", "1"], {"proteins.fa": "proteins.fa", "localDB": "localDB"},
            [In("proteins.fa", "fasta"), In("localDB/card.json")], [Out("out/r.json"), Out("out/r.txt")]),
        Row("cardmatch, database", ["{BIN}/cardmatch", "database", "--card_json", "{IN:card.json}", "--output", "db"],
            {"card.json": "localDB/card.json"}, [In("card.json")],
            [Out("db/proteindb.fsa"), Out("db/protein.db.pin"), Out("db/rnadb.fsa"), Out("db/16s_rRNA.txt")]),
        Row("protscan makedb", ["{BIN}/protscan", "makedb", "--in", "{IN:proteins.fa}", "-d", "{OUT:db.psdb}"],
            {"proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta")], [Out("db.psdb", arg=True)]),
        Row("protscan lsearchp", ["{BIN}/protscan", "lsearchp", "-q", "{IN:proteins.fa}", "-d", "pdb", "-o",
                                  "{OUT:hits.tsv}"], {"proteins.fa": "proteins.fa", "pdb": "pdb"},
            [In("proteins.fa", "fasta"), In("pdb")], [Out("hits.tsv", arg=True)]),
        Row("profpress", ["{BIN}/profpress", "-f", "{IN:AMR.LIB}"], {"AMR.LIB": "mdb/AMR.LIB"}, [In("AMR.LIB")],
            [Out("AMR.LIB.p3m", derived=True), Out("AMR.LIB.p3i", derived=True), Out("AMR.LIB.p3f", derived=True),
             Out("AMR.LIB.p3p", derived=True)]),
        Row("profsearch", ["{BIN}/profsearch", "--cpu", "1", "-o", "{OUT:report.txt}", "--tblout", "{OUT:t.tsv}",
                           "--domtblout", "{OUT:d.tsv}", "{IN:AMR.LIB}", "{IN:proteins.fa}"],
            {"AMR.LIB": "mdb/AMR.LIB", "proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta"), In("AMR.LIB")],
            [Out("report.txt", arg=True), Out("t.tsv", arg=True), Out("d.tsv", arg=True)], names_file=False),
        Row("trnaseek", ["{BIN}/trnaseek", "{IN:contigs.fa}", "{OUT:trna.txt}"], {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta")], [Out("trna.txt", arg=True)]),
        Row("rrnaprofile", ["{BIN}/rrnaprofile", "--name", "16S_rRNA", "--reference", "{IN:reference.fa}", "--copies",
                            "{IN:copies.fa}", "-o", "{OUT:profile.txt}", "--seed", "1"],
            {"reference.fa": "rna/reference.fa", "copies.fa": "rna/copies.fa"},
            [In("copies.fa", "fasta"), In("reference.fa", "fasta")], [Out("profile.txt", arg=True)]),
        Row("rrnaprofile find", ["{BIN}/rrnaprofile", "find", "{IN:profile.txt}", "{IN:contigs.fa}"],
            {"profile.txt": "rna/profile.txt", "contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta"), In("profile.txt")], [], names_file=False),
        Row("reportfold", ["{BIN}/reportfold", "-q", "-o", "out", "analysis"], {"analysis": "analysis"},
            [In("analysis/reads_readlens/readlens_data.txt", found=True)],
            [Out("out/reportfold_report.html"), Out("out/reportfold_data/reportfold_readlens.txt"),
             Out("out/reportfold_data/reportfold_data.json"), Out("out/reportfold_data/reportfold_general_stats.txt")]),
        Row("reportfold, forced", ["{BIN}/reportfold", "-q", "-f", "-o", "out", "analysis"], {"analysis": "analysis"},
            [In("analysis/reads_readlens/readlens_data.txt", found=True)],
            [Out("out/reportfold_report.html"), Out("out/reportfold_data/reportfold_readlens.txt"),
             Out("out/reportfold_data/reportfold_sources.txt")]),
        Row("protscan cluster", ["{BIN}/protscan", "cluster", "-d", "{IN:proteins.fa}", "-o", "{OUT:clusters.tsv}"],
            {"proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta")], [Out("clusters.tsv", arg=True)]),
    ]
    for sub in (["seq", "-r", "-p"], ["stats"], ["sort"], ["sort", "-2"], ["fq2fa"], ["rmdup", "-s"], ["fx2tab", "-n"],
                ["head", "-n", "500"], ["grep", "-s", "-p", "ACGTACGT"], ["sort", "-l", "-2"]):
        source = "contigs.fa" if "-2" in sub else "reads.fq"
        rows.append(Row("molbench " + " ".join(sub), ["{BIN}/molbench"] + sub + ["-o", "{OUT:out.txt}",
                                                                                   "{IN:%s}" % source],
                        {source: source}, [In(source, "fasta" if source.endswith(".fa") else "fastq")],
                        [Out("out.txt", arg=True)], names_file=False))
    rows.append(Row("molbench faidx", ["{BIN}/molbench", "faidx", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa"},
                    [In("contigs.fa", "fasta")], [Out("contigs.fa.fai", derived=True)], names_file=False,
                    # A file without a line feed is indexed as one nameless record, with a warning.
                    accepts=("NUL bytes",)))
    rows.append(Row("molbench split", ["{BIN}/molbench", "split", "-p", "2", "-O", "parts", "{IN:contigs.fa}"],
                    {"contigs.fa": "contigs.fa"}, [In("contigs.fa", "fasta")],
                    [Out("parts/contigs.part_001.fa", derived=True), Out("parts/contigs.part_002.fa", derived=True)],
                    names_file=False))
    return rows


def cases_of(row):
    """The cases of a row: (kind, output, input, way)."""
    out = [("plain", None, None, None)]
    in_argv = lambda i: any("{IN:%s}" % i.path in a for a in row.argv)
    pairs = [(o, row.inputs[0]) for o in row.outputs] + [(row.outputs[0], i) for i in row.inputs[1:] if row.outputs]
    for o, i in pairs:
        for way in ("name", "spelling", "hard link", "symbolic link"):
            if way in ("name", "spelling") and not (o.arg or (in_argv(i) and not o.derived and i is row.inputs[0])):
                continue
            out.append(("over", o, i, way))
    for i in row.inputs:
        out += [("device", None, i, None), ("FIFO", None, i, None)]
        for b in (BROKEN if i.kind == "fastq" else BROKEN[2:] if i.kind == "fasta" else ()):
            if b not in row.accepts:
                out.append(("broken", None, i, b))
    return out


def describe(kind, o, i, way):
    if kind == "plain":
        return "plain run"
    if kind == "over":
        return "output %s as input %s, %s" % (o.path, i.path, way)
    if kind == "broken":
        return "input %s of %s" % (i.path, way)
    return "input %s a %s" % (i.path, kind)


timings = []  # (seconds, case) of every case run


def run_case(bin_dir, fixtures, scratch, device_ok, n, row, case):
    kind, o, i, way = case
    what = row.name + ": " + describe(*case)
    work = os.path.join(scratch, "%04d" % n)
    os.makedirs(work)
    for dest, src in row.files.items():
        target = os.path.join(work, dest)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if src is None:
            os.makedirs(target, exist_ok=True)
        elif os.path.isdir(os.path.join(fixtures, src)):
            shutil.copytree(os.path.join(fixtures, src), target, symlinks=True)
        else:
            shutil.copy(os.path.join(fixtures, src), target)
    subst = {}
    for a in row.argv:
        for mark in ("{IN:", "{OUT:"):
            at = a.find(mark)
            if at >= 0:
                key = a[at:a.index("}", at) + 1]
                subst[key] = key[len(mark):-1]
    at = lambda p: os.path.join(work, p)
    spelled = lambda p: os.path.join(work, os.path.dirname(p), ".", os.path.basename(p))
    keep = None  # the file whose content must survive, and its digest
    names = ()  # the names a refusal must hold
    feeder = None
    if kind == "over":
        os.makedirs(os.path.dirname(at(o.path)), exist_ok=True)
        if way in ("name", "spelling"):
            if o.arg:
                subst["{OUT:%s}" % o.path] = i.path if way == "name" else spelled(i.path)
                keep = i.path
            else:
                os.replace(at(i.path), at(o.path))
                subst["{IN:%s}" % i.path] = o.path if way == "name" else spelled(o.path)
                keep = o.path
            names = (keep,)
        else:
            if os.path.lexists(at(o.path)):
                os.remove(at(o.path))
            if way == "hard link":
                os.link(at(i.path), at(o.path))
            else:
                os.symlink(at(i.path), at(o.path))
            keep = i.path
            names = (o.path,) if o.read_when_present else (o.path, i.path)
        before = digest(at(keep))
    elif kind in ("device", "FIFO"):
        with open(at(i.path), "rb") as f:
            data = f.read()
        os.remove(at(i.path))
        if kind == "device":
            if device_ok:
                os.mknod(at(i.path), 0o600 | stat.S_IFCHR, os.makedev(1, 5))
            else:
                os.symlink("/dev/zero", at(i.path))
        else:
            os.mkfifo(at(i.path))
            feeder = Feeder(at(i.path), data)
    elif kind == "broken":
        with open(at(i.path), "rb") as f:
            data = f.read()
        if way == BROKEN[0]:
            data += b"@cut\nACG"
        elif way == BROKEN[1]:
            data += b"@short\nACGTACGT\n+\nIIII\n"
        elif way == BROKEN[2]:
            rng = random.Random(n)
            data = bytes([0x21]) + bytes(rng.randrange(256) for _ in range(3000))
        else:
            data = bytes(3000)
        with open(at(i.path), "wb") as f:
            f.write(data)
    argv = []
    for a in row.argv:
        a = a.replace("{BIN}", bin_dir).replace("{FX}", fixtures)
        for key, value in subst.items():
            a = a.replace(key, value)
        argv.append(a)
    env = dict(row.env or {})
    if env.get("GRAPHASM_BIN") == "":
        env["GRAPHASM_BIN"] = os.path.join(bin_dir, "graphasm-bin")
    start = time.monotonic()
    r = run(argv, work, env)
    took = time.monotonic() - start
    timings.append((took, what))
    if feeder:
        feeder.join()
    shown = " ".join(argv) + "\n"
    if r is None:
        return False, what, "still running after %d s:\n%s" % (LIMIT, shown)
    status, said = r
    detail = shown + "status %d after %.1f s:\n%s" % (status, took, said[-1500:])
    if status < 0:
        return False, what, "ended by signal %d\n%s" % (-status, detail)
    outputs_there = all(os.path.exists(at(x.path)) for x in row.outputs)
    if kind == "plain":
        missing = [x.path for x in row.outputs if not os.path.exists(at(x.path))]
        return status == 0 and not missing, what, "missing %s\n%s" % (missing, detail)
    if kind == "over":
        # A refusal names both files: the output and the input it would destroy (one name when the
        # output was given the input's).
        named = all(os.path.basename(x) in said for x in names)
        intact = digest(at(keep)) == before
        ok = intact and (status == 0 or named)
        return ok, what, ("the input changed\n" if not intact else "refused without naming both files\n") + detail
    label = os.path.basename(i.path)
    stem = os.path.splitext(label)[0]
    if i.found and kind in ("device", "FIFO"):
        return status == 0 and not (feeder and feeder.fed), what, "expected a completion that skips it\n" + detail
    if kind == "device":
        expected = i.device.replace("{IN}", i.path).replace("{LABEL}", stem) if i.device else label
        return status != 0 and expected in said, what, "expected a refusal holding %r\n%s" % (expected, detail)
    if kind == "FIFO":
        if i.fifo:
            expected = i.fifo.replace("{IN}", i.path).replace("{LABEL}", stem)
            return status != 0 and expected in said, what, "expected a refusal holding %r\n%s" % (expected, detail)
        if status != 0:
            return label in said, what, "refused without naming the file\n" + detail
        ok = feeder.fed and outputs_there
        if ok and i.done:
            try:
                ok = i.done(work, r)
            except OSError:
                ok = False
        return ok, what, "not read to its end\n" + detail
    return status != 0 and (label in said or not row.names_file), what, (
        "exit 0 on a broken input\n" if status == 0 else "refused without naming the file\n") + detail


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    words = sys.argv[2:]
    rows = [r for r in table() if not words or any(w in r.name for w in words)]
    scratch = tempfile.mkdtemp(prefix="program files test ")
    try:
        fixtures = os.path.join(scratch, "fixtures")
        os.makedirs(fixtures)
        make_fixtures(lambda p: os.path.join(bin_dir, p), fixtures)
        probe = os.path.join(scratch, "probe")
        try:
            os.mknod(probe, 0o600 | stat.S_IFCHR, os.makedev(1, 5))
            device_ok = True
        except OSError as e:
            print("note: no private device (" + e.strerror + "): links to /dev/zero stand in")
            device_ok = False
        cases = [(row, c) for row in rows for c in cases_of(row)]
        workers = max(2, min(8, len(os.sched_getaffinity(0))))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda x: run_case(bin_dir, fixtures, os.path.join(scratch, "cases"), device_ok,
                                                       x[0], *x[1]), enumerate(cases)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    failed = 0
    for ok, what, detail in results:
        if not ok:
            failed += 1
        print(("ok   " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail.replace("\n", "\n     ")))
    programs = {r.argv[0].split("/")[-1] for r in rows}
    print("table: %d programs in %d rows, %d inputs, %d outputs, %d cases" %
          (len(programs), len(rows), sum(len(r.inputs) for r in rows), sum(len(r.outputs) for r in rows), len(cases)))
    passed_cases = {what for ok, what, _ in results if ok}
    slowest = sorted(((t, w) for t, w in timings if w in passed_cases), reverse=True)[:5]
    print("slowest cases passed: " + "; ".join("%s %.1f s" % (w, t) for t, w in slowest))
    print("program-files: %d passed, %d failed" % (len(results) - failed, failed))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
