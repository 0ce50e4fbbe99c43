#!/usr/bin/env python3
"""Special files given as the input of the analysis programs, each run as a process under a time
limit: a character device that never ends (a private node like /dev/zero, or /dev/zero itself when
no node can be made) is refused with the file named, and a FIFO that is fed and closed is read once
to its end (the program completes) or, where the program reads that input more than once, refused
with the file named. No case may wait past the limit.

Usage: special_inputs_test.py BIN_FOLDER
"""
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

LIMIT = 10  # seconds a case may take; every case here takes well under one
DEVICE_REASON = "a character device, not a file (a device may never end)"
READ_TWICE = "a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular file"

passed, failed = [], []


def check(ok, what, detail=""):
    (passed if ok else failed).append(what)
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail.replace("\n", "\n     ")))


def fasta(name, seq):
    return ">" + name + "\n" + "\n".join(seq[i:i + 70] for i in range(0, len(seq), 70)) + "\n"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def run(argv, cwd, what):
    try:
        return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=LIMIT)
    except subprocess.TimeoutExpired:
        check(False, what + ": ended within " + str(LIMIT) + " s", " ".join(argv))
        return None


class Feeder:
    """Writes a file's bytes into a FIFO once a reader opens it, then closes it. It gives up when
    told to (the program ended without opening it) or after the time limit."""

    def __init__(self, fifo, source):
        self.stop = threading.Event()
        self.fed = False
        self.thread = threading.Thread(target=self._feed, args=(fifo, source))
        self.thread.start()

    def _feed(self, fifo, source):
        end = time.monotonic() + LIMIT + 5
        while not self.stop.is_set() and time.monotonic() < end:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # no reader yet
                time.sleep(0.01)
                continue
            os.set_blocking(fd, True)
            try:
                with open(source, "rb") as f:
                    os.write(fd, f.read())
                self.fed = True
            except BrokenPipeError:
                pass
            finally:
                os.close(fd)
            return

    def join(self):
        self.stop.set()
        self.thread.join()


def make_fixtures(bin_dir, d):
    rng = random.Random(155)
    genome = "".join(rng.choice("ACGT") for _ in range(60000))
    write(os.path.join(d, "ref.fa"), fasta("chr1", genome[:20000]))
    write(os.path.join(d, "contigs.fa"), fasta("c1", genome[:30000]) + fasta("c2", genome[30000:]))
    with open(os.path.join(d, "reads.fq"), "w") as f:
        for i in range(200):
            s = rng.randrange(0, 19850)
            f.write("@r%d\n%s\n+\n%s\n" % (i, genome[s:s + 150], "I" * 150))
    # The contig screen's database: one gene of the genome.
    os.makedirs(os.path.join(d, "screen/genes"))
    write(os.path.join(d, "screen/genes/sequences"),
          fasta("ncbi~~~geneA~~~ACC1~~~BETA-LACTAM class A, beta-lactamase", genome[1000:1900]))
    subprocess.run([os.path.join(bin_dir, "contigscreen"), "--setupdb", "--datadir", os.path.join(d, "screen")],
                   check=True, capture_output=True, timeout=60)
    # The classifier's demonstration database, with reads of its own taxa.
    subprocess.run([os.path.join(bin_dir, "taxsorter-demodb"), os.path.join(d, "taxa"), "1"], check=True,
                   capture_output=True, timeout=120)
    # The marker finder refuses a special input before it looks at its database: an empty folder
    # stands for it, and a few residues are what a fed FIFO of proteins holds.
    os.makedirs(os.path.join(d, "markers"))
    write(os.path.join(d, "proteins.fa"), fasta("p1", "MSIQHFRVALIPFFAAFCLPVFA"))


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="special inputs test ")
    try:
        fixtures = os.path.join(scratch, "fixtures")
        os.makedirs(fixtures)
        make_fixtures(bin_dir, fixtures)
        fx = lambda name: os.path.join(fixtures, name)
        device = os.path.join(scratch, "endless")
        try:
            os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 5))
        except OSError as e:
            print("note: no private device (" + e.strerror + "): /dev/zero stands in")
            device = "/dev/zero"
        b = lambda program: os.path.join(bin_dir, program)
        # Program, its command line around the input {IN} (run in a fresh folder), what a FIFO is fed,
        # and what a FIFO gives: a text the refusal holds, or None when the run completes (then
        # `done` checks its result in the folder, given the run).
        annot = ["--norrna", "--notrna", "--nocrispr", "--notbl2asn", "--noanno"]

        def data_file(path, text):
            return lambda w, r: text in open(os.path.join(w, path), errors="replace").read()

        cases = [
            ("readscrub", [b("readscrub"), "-A", "-i", "{IN}", "-o", "out.fq", "-j", "r.json", "-H", "r.html"],
             fx("reads.fq"), "ERROR: '{IN}' is " + DEVICE_REASON, None,
             lambda w, r: open(os.path.join(w, "out.fq")).read().count("\n+\n") == 200),
            ("readscrub, adapters detected", [b("readscrub"), "-i", "{IN}", "-o", "out.fq", "-j", "r.json", "-H",
                                              "r.html"], fx("reads.fq"), "ERROR: '{IN}' is " + DEVICE_REASON,
             "ERROR: '{IN}' is a FIFO or a socket, read only once, and adapter detection would read it first", None),
            ("readlens", [b("readlens"), "-q", "-o", ".", "{IN}"], fx("reads.fq"),
             "Cannot open file: {IN}: cannot read {IN}: it is " + DEVICE_REASON, None,
             data_file("input_readlens/readlens_data.txt", "Total Sequences\t200\n")),
            ("genecall", [b("genecall"), "-q", "-f", "gff", "-i", "{IN}", "-o", "genes.gff"], fx("contigs.fa"),
             "cannot read {IN}: it is " + DEVICE_REASON, None, data_file("genes.gff", "\tCDS\t")),
            ("contigscreen", [b("contigscreen"), "--datadir", fx("screen"), "--db", "genes", "{IN}"],
             fx("contigs.fa"), "contigscreen: erreur : Le FASTA {IN} est un périphérique caractère, pas un fichier",
             "contigscreen: erreur : Le FASTA {IN} est un tube nommé (FIFO), lu une seule fois, alors que les contigs "
             "sont lus deux fois : donner un fichier", None),
            ("taxsorter", [b("taxsorter"), "--db", fx("taxa"), "--report", "report.txt", "-o", "-", "{IN}"],
             fx("taxa/demo_R1.fastq"), "taxsorter: {IN}: " + DEVICE_REASON, None,
             lambda w, r: " 0 sequences unclassified" in r.stderr or "sequences classified" in r.stderr),
            ("asmqual", [b("asmqual"), "-o", "out", "{IN}"], fx("contigs.fa"),
             "Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + DEVICE_REASON,
             "Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + READ_TWICE, None),
            ("asmqual, reference", [b("asmqual"), "-o", "out", "-r", "{IN}", fx("contigs.fa")], fx("ref.fa"),
             "I/O error reading FASTA: {IN} is " + DEVICE_REASON, "I/O error reading FASTA: {IN} is " + READ_TWICE,
             None),
            ("annotwell", [b("annotwell"), "--outdir", "out"] + annot + ["{IN}"], fx("contigs.fa"),
             "Error: io: " + DEVICE_REASON + ": {IN}\n", None, data_file("out/ANNOTWELL.fna", ">")),
            ("makelsearchdb", [b("makelsearchdb"), "--in", "{IN}", "--dbtype", "nucl", "--out", "db"],
             fx("contigs.fa"), "{IN} est un périphérique caractère, pas un fichier",
             "{IN} est un tube nommé (FIFO), lu une seule fois, alors que la source est lue plusieurs fois : "
             "donner un fichier", None),
            ("markerhunt, nucleotide", [b("markerhunt"), "-n", "{IN}", "-d", fx("markers"), "-o", "found.tsv"],
             fx("contigs.fa"), "Error: cannot read {IN}: it is " + DEVICE_REASON,
             "Error: cannot read {IN}: it is " + READ_TWICE, None),
            ("markerhunt, protein", [b("markerhunt"), "-p", "{IN}", "-d", fx("markers"), "-o", "found.tsv"],
             fx("proteins.fa"), "Error: cannot read {IN}: it is " + DEVICE_REASON,
             "Error: cannot read {IN}: it is " + READ_TWICE, None),
            ("anchormap, queries", [b("anchormap"), "-t", "2", fx("ref.fa"), "{IN}"], fx("reads.fq"),
             "anchormap: error: reading {IN}: cannot read {IN}: it is " + DEVICE_REASON, None,
             lambda w, r: r.stdout.count("\n") == 200),
            ("anchormap, reference", [b("anchormap"), "-t", "2", "{IN}", fx("reads.fq")], fx("ref.fa"),
             "anchormap: error: reading {IN}: cannot read {IN}: it is " + DEVICE_REASON, None,
             lambda w, r: r.stdout.count("\n") == 200),
        ]
        for n, (name, argv, feed, device_text, fifo_text, done) in enumerate(cases):
            for kind in ("device", "FIFO"):
                what = name + ", " + kind
                work = os.path.join(scratch, "%02d %s" % (n, kind))
                os.makedirs(work)
                path = device if kind == "device" else os.path.join(work, "input")
                feeder = None
                if kind == "FIFO":
                    os.mkfifo(path)
                    feeder = Feeder(path, feed)
                r = run([a.replace("{IN}", path) for a in argv], work, what)
                if feeder:
                    feeder.join()
                if r is None:
                    continue
                said = r.stdout + r.stderr
                expected = device_text if kind == "device" else fifo_text
                if expected is not None:
                    text = expected.replace("{IN}", path).replace("{LABEL}", os.path.basename(path))
                    check(r.returncode != 0 and text in said, what + ": refused, the file named",
                          "status %d, expected %r in:\n%s" % (r.returncode, text, said[-2000:]))
                else:
                    ok = r.returncode == 0 and feeder.fed
                    try:
                        ok = ok and done(work, r)
                    except OSError:
                        ok = False
                    check(ok, what + ": read once to its end", "status %d:\n%s" % (r.returncode, said[-2000:]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("special inputs: %d passed, %d failed" % (len(passed), len(failed)))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
