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
- the plain run, traced twice (each in a folder of its own, with a temporary folder of its
  own): every file it makes that is no output of the program (a staging, partial, scratch or
  intermediate file) made with O_EXCL, or inside a folder the run made itself at a name no one
  could hold before the run (random, or its process id's); a lock file (O_NOFOLLOW, not
  truncated, then locked) is opened without it on purpose. A file made with O_EXCL is written
  through the descriptor that made it: never opened again by name for writing while the run holds
  it (but for a lock). The names both runs made beside the outputs get the planted cases below, so
  that a new intermediate name is covered once a run makes it;
- the same two traced runs, each given its temporary folder as TMPDIR and to the row's own
  temporary-folder option (found in its help): every file (O_CREAT, or unnamed: O_TMPFILE), folder
  or link the run makes lies in the case's folder or in that temporary folder, none elsewhere;
- a link to a file outside the run, a link to a folder outside it or a folder planted at each
  name a run makes beside its outputs (and at the names PLANTED lists): refused naming the name,
  or completed with the file outside unchanged and the folder outside empty, never a signal;
- a link to a file outside the run planted at every file both traced runs leave in the case's
  folder (outputs, logs, side files and indexes; not those its command line names, where a link is
  the user's and is followed, nor its inputs or locks): the run completes with the file outside
  unchanged (the link replaced, never written through), or, at a side file of a file it was given
  that it reads when present (an index, a digest record), refuses it as a damaged input;
- a FIFO and a character device (a private one, of /dev/null's numbers, in the case's folder)
  planted at each of those names, made or left, traced: never opened before the run replaced them
  (a FIFO blocked the run until the time limit; a device took the output, or was read as a file of
  the run's own), and at a name the run leaves replaced by its rename (or, at a file of a set it was
  given, refused as a damaged input naming it);
- each output the command line names, named /dev/stdout instead, into a pipe and into a file
  opened for appending: exit 0 with the file's earlier bytes kept and the output after them, or
  refused naming the name; each word a row's outputs are named after (a prefix), named instead as a
  private device: refused naming it, with no name made from it;
- the default standard streams closed at the start: with the standard output closed, a run that
  prints there when it is open (its result, an output word named "-" instead, a summary) refused
  naming the standard output with none of its outputs published, one that prints nothing there the
  plain run's result; with the standard input closed, each named input given as /dev/stdin (the
  first also as "-") refused (as closed for /dev/stdin), never read as empty nor called a device;
  and each output option taken out, with another output named /dev/stdout: where the option's
  output then goes to the standard output, refused as one stream, naming /dev/stdout;
- a sequence input cut inside a record or with a quality line shorter than its sequence (FASTQ),
  or of random bytes, or of NUL bytes: refused with the file named, never exit 0; and, with an
  earlier run's result at every output, refused leaving each as it was (a run that fails publishes
  nothing);
- a sequence input with old Mac line ends (every line feed a lone carriage return): read as its
  line-feed twin (exit 0, every output written, those that compare equal to the plain run's
  equal), or refused naming the file and the cause ("old Mac line ends" or "no sequence");
- a FASTA input with a contig of 800 N added (no base that a search, a gene caller or a detector
  can use, as an assembly may hold): exit 0 and every output written, the contig no reason to stop;
- a report or a database damaged as DAMAGED lists (a number no writer writes, a database of no
  sequence): refused, naming the file and the cause;
- a text input (a list, a table, an annotation) with CR LF line ends, and with old Mac ones: read
  as its line-feed twin, or (old Mac only) refused naming the file and "old Mac line ends";
- a sequence input whose first header line holds a CR that no LF follows, with LF or with CR LF
  line ends: a byte of that header, so a FASTQ file is read (exit 0, every output written) and a
  FASTA file read or refused by name, never as lines joined by lone CRs;
- a sequence input whose line ends change from lone CRs to LFs: its first record in lone CRs
  before LF lines, or its first header and first lines in lone CRs with no record start among them
  (a FASTQ file: two lone CRs in its first header line): refused naming the file, its line 1 and
  the mixed line ends, or read where the row's format ends a line at every CR;
- one byte changed in each header field of a binary input (a k-mer index and its lengths, a
  search volume's index, a protein database, the classifier's files, pressed profiles, BAM), so
  that the field holds what the file cannot (a size, count or offset past its end, a k-mer size
  of 0, an unknown version or magic): refused naming the file, or exit 0 with the plain run's
  result (a field no reader needs);
- each output option of a row's command, as its help lists it (see output_options), given alone to
  the row's run (the row's other output options taken out): refused, or exit 0 with that output
  written (at its name, below it, or under a name made from it; an empty file counts);
- for a run that empties or replaces a folder (forced split, pair and rename, a forced report, the
  assembler's configuration folder), an input placed inside that folder, the folder named as
  given, through ./, with a trailing /, by its absolute path, through a link to it, or the input
  through a link: refused naming the input before anything is removed, or completed without
  emptying it; every file of the folder unchanged either way.
- each FASTA or FASTQ input (told from the file's own bytes, whatever the row declares) replaced
  by its CR LF twin, by its twin without a line end after its last line, and by both: read as the
  plain file (exit 0, every output written, those the plain runs write alike equal byte for byte;
  an output that tells where its input's bytes lie, a FASTA index, aside for a CR LF twin). The
  reads have varied qualities with low tails, so that what trims or scores reads acts on them.

No case may pass the time limit or end by a signal. A program, an input or an output added later
is covered by every case once it is added to the table.

Which pairs: every output against every input. A FASTA input gets neither FASTQ case (a FASTA
record cut short is still FASTA); another file the program must see damaged (a report, a list, a
database file) is cut short (inside a line) and made of NUL bytes, and given empty where an empty one is no valid
input. Results are compared with the plain run's by running each row twice more, in two folders: an
output that the two runs wrote alike (a gzip or zip file by its content, times of day masked) is
compared, and the standard output of a row that writes no file.

The table is complete by the programs' own help: every program of the build (its programs.txt
beside the programs' folder) is in the table or in NOT_IN_TABLE with its reason, and every option
of every subcommand's help that names a file, and every positional argument, is an input or an
output of some row or in NO_FILE with its reason. An option names a file by its names or its
placeholder ("out", "db", "FILE", "--opt=<FILE>" among them), by a placeholder or a name ending in
"prefix", or by its description ("file", "Filename", "folder"...). An option added later fails the
check until its row is there. A self-check takes out of the table, one at a time, every option by
which a row names a file (a file of its own, or a bare word that begins one's path: a folder, a
prefix, a database), and expects each reported: an option whose help the check does not read as
naming a file fails there, so that the check would notice its row removed.
Every program's help, and each subcommand's, written into a full device (the help that ends with
0 into a pipe): non-zero, naming the standard output, never exit 0 with the help lost.

Usage: program_files_test.py BIN_FOLDER [--part PART] [WORD...]
       program_files_test.py --parts
  PART: run only the rows of that part (see PARTS; "coverage": the help check alone); --parts lists
  the parts with their seconds. WORD: run only the rows whose name holds one of the words
  ("coverage": the help check too).
"""
import concurrent.futures
import fcntl
import glob
import gzip
import hashlib
import io
import json
import os
import random
import re
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

# The source tree (this file is in scripts/tests).
TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KAPTIVE_GENOME = "usr/share/doc/kaptive/examples/exact_match.fasta.gz"
LIMIT = 5  # seconds a case may take; none that passes takes half a second, on two cores too
DEVICE_REASON = "a character device, not a file (a device may never end)"
READ_TWICE = "a FIFO, whose bytes can be read only once, and this input is read more than once: give a regular file"
BROKEN = ("cut inside a record", "a quality shorter than its sequence", "random bytes", "NUL bytes")
BROKEN_DATA = ("cut short", "NUL bytes of its length")
# The spellings of a folder that a run empties or replaces, holding an input of the run.
FOLDER_WAYS = ("by name", "through ./", "with a trailing /", "by its absolute path", "through a link to the folder",
               "through a link to the input")
OLD_MAC = "old Mac line ends"
N_CONTIG = "a contig of 800 N added"


def _first(element, value):
    """The first `element`'s text of an XML report replaced by `value`."""
    pattern = re.compile(b"<%s>[^<]*</%s>" % (element, element))
    return lambda d: pattern.sub(b"<%s>%s</%s>" % (element, value, element), d, count=1)


def _swap_first(a, b):
    """The texts of the first `a` and `b` elements exchanged."""
    def edit(d):
        ma, mb = (re.search(b"<%s>([^<]*)</%s>" % (x, x), d) for x in (a, b))
        return (d[:ma.start(1)] + mb.group(1) + d[ma.end(1):mb.start(1)] + ma.group(1) + d[mb.end(1):]
                if ma.start() < mb.start() else d)
    return edit


# Damaged twins of an input, by (row, input): (case, the change of the file's bytes, a word of the
# cause the refusal must hold besides the file's name).
NOT_SEQUENCES = [("an empty file", lambda d: b"", "no sequence"),
                 ("blank lines only", lambda d: b"\n  \n\r\n\t\n", "no sequence")]
DAMAGED = {
    ("cardmatch, search report given", "report.xml"): [
        ("an identity that is no number", _first(b"Hsp_identity", b"abc"), "Hsp_identity"),
        ("a negative identity", _first(b"Hsp_identity", b"-1"), "Hsp_identity"),
        ("a fractional identity", _first(b"Hsp_identity", b"285.5"), "Hsp_identity"),
        ("an identity past 64 bits", _first(b"Hsp_identity", b"99999999999999999999999"), "Hsp_identity"),
        ("a query end past 64 bits", _first(b"Hsp_query-to", b"99999999999999999999999"), "Hsp_query-to"),
        ("a negative bit score", _first(b"Hsp_bit-score", b"-50"), "Hsp_bit-score"),
        ("an infinite bit score", _first(b"Hsp_bit-score", b"inf"), "Hsp_bit-score"),
        ("an e-value that is no number", _first(b"Hsp_evalue", b"nan"), "Hsp_evalue"),
        ("a negative e-value", _first(b"Hsp_evalue", b"-1"), "Hsp_evalue"),
        ("a frame past 3", _first(b"Hsp_query-frame", b"9"), "Hsp_query-frame"),
        ("a query read backwards", _swap_first(b"Hsp_query-from", b"Hsp_query-to"), "rebours"),
        ("a subject read backwards", _swap_first(b"Hsp_hit-from", b"Hsp_hit-to"), "rebours"),
    ],
    ("protscan lsearchp, FASTA database", "db.fa"): NOT_SEQUENCES,
    ("protscan lsearchn", "ref.fa"): NOT_SEQUENCES,
}
# A text input (a list, a table, an annotation) saved with CR LF line ends, or with old Mac ones:
# read as its LF twin (the old Mac form may be refused, naming the file and OLD_MAC).
TEXT_ENDS = ("CR LF line ends", OLD_MAC)
# A CR inside the first header line of an LF sequence file (" x\ry" after it): a byte of that
# header, which the record keeps; a FASTQ file is read (a reader that ended the line there took "y"
# for the sequence and refused the record), a FASTA file read or refused naming it.
CR_INSIDE = "a CR inside its first header line"
# A sequence file whose line ends change from lone CRs to LFs (a record in lone CRs put before its
# LF lines, as when an old Mac file and an LF one are joined): every reader would take the lone-CR
# lines for part of its first line, so every program refuses it, naming the file and the line.
JOINED = "a first record in lone CRs, then LF lines"
JOINED_CAUSES = ("line ends change from lone CR to LF", "Fins de ligne mêlées")
# The other joined form: lines joined by lone CRs with no record start among them (a FASTA file's
# first header and its first lines, up to 30, end in lone CRs, the rest in LFs; a FASTQ file's
# first header line holds two lone CRs). A reader of LF lines would take them for one header line
# that swallows the sequence lines, so every program refuses it, naming the file and its line 1.
# A reader whose format ends a line at every CR (asmqual) reads both joined forms, as `accepts`
# says.
JOINED_LINES = "its first header and first lines in lone CRs, then LF lines"
# A CR inside the first header line of a CR LF file: one lone CR, a byte of that header as in the
# LF file (the CR of each CR LF is its line end's, not a second lone CR).
CR_INSIDE_CRLF = "a CR inside its first header line, CR LF line ends"
# What a row whose format ends a line at every CR accepts.
EVERY_CR = (JOINED, JOINED_LINES)
# A sequence input given gzip-compressed (its name with ".gz" added, as the row's other sequence
# inputs, which a pair must match) with bytes after its last member: zero bytes (a copy padded to
# a block size) read as the same gzip file without them; any other bytes refused, naming the file.
GZIP_END = ("gzip, padded with zero bytes", "gzip, with other bytes after its last member")
# The rows (a row's name, or the start of it before a comma) that read no compressed sequence
# input, each with its reason: they get no gzip case.
NO_GZIP = {
    "annotwell": "reads uncompressed FASTA only",
    "cardmatch": "reads uncompressed files only",
    "makelsearchdb": "reads plain FASTA only",
    "markerhunt": "reads plain files only",
    "mutscan": "reads uncompressed files only",
    "profsearch": "reads plain sequence files only",
    "protscan lsearchn": "reads plain text only",
    "rrnaprofile find": "reads plain FASTA only",
    "trnaseek": "reads uncompressed sequence files only",
}


def _be(data, at):
    return struct.unpack(">I", data[at:at + 4])[0]


def _search_index(data):
    """The header fields of a search volume's index (version 5 or 4): {field: (offset, byte)}, a
    count or length made far larger than the file by its top byte (big-endian: the first)."""
    v5 = _be(data, 0) == 5
    fields = {"format version": (3, 7), "sequence type": (7, (data[7] if len(data) > 7 else 0) ^ 1)}
    at = 8
    if v5:
        fields["volume number"] = (11, 1)
        at = 12
    fields["title length"] = (at, 0x7F)
    at += 4 + _be(data, at)
    if v5:
        fields["LMDB name length"] = (at, 0x7F)
        at += 4 + _be(data, at)
    fields["date length"] = (at, 0x7F)
    at += 4 + _be(data, at)
    count = _be(data, at)
    fields["sequence count"] = (at, 0x7F)
    fields["total residues"] = (at + 11, 0x7F)  # the one little-endian field
    fields["longest sequence"] = (at + 12, 0x7F)
    headers = at + 16
    fields["last header offset"] = (headers + 4 * count, 0x7F)
    fields["last sequence offset"] = (headers + 4 * (count + 1) + 4 * count, 0x7F)
    return fields


def _bam(data):
    text = struct.unpack("<i", data[4:8])[0]
    return {"magic": (0, ord("C")), "header text length": (7, 0x7F), "reference count": (8 + text + 3, 0x7F)}


def _search_headers(data):
    """The length bytes of a search volume's first header record (a definition-line set): the
    set's, its first line's, the title's field and string and the identifier list's, each made one
    larger or smaller (the last byte of a long-form length). None of these fits the record then."""
    fields, at = {}, 0
    for name, inner in (("record length", 2), ("definition line length", 2), ("title field length", 2),
                        ("title length", None), ("identifier field length", 2)):
        first = data[at + 1]
        low = at + 1 + (first & 0x7F if first > 0x80 else 0)
        fields[name] = (low, data[low] ^ 1)
        length = first if first < 0x80 else int.from_bytes(data[at + 2:low + 1], "big")
        at = low + 1 if inner else low + 1 + length
    return fields


# The header fields of each binary format, as their layouts fix them: {format: (fields, where)},
# where gives each field's changed byte (offset, new value) for the file's bytes. Each change makes
# a value the file cannot hold or no reader accepts: a size, count or offset past the file's end,
# a k-mer size of 0, an unknown version or magic, a wrong kind.
HEADERS = {
    "k-mer index": ("template count", "key length", "prefix length", "prefix", "bucket count", "key count",
                    "value count", "empty mark", "trailer k-mer size", "trailer flags"),
    "template lengths": ("count", "indexing k-mer size"),
    # The layout before the conversion of update; its lengths are only rearranged (the count).
    "old k-mer index": ("template count", "k-mer size", "prefix length", "prefix", "bucket count", "key count",
                        "packed key words", "value count", "empty mark"),
    "old template lengths": ("count",),
    "search index": ("format version", "sequence type", "volume number", "title length", "LMDB name length",
                     "date length", "sequence count", "total residues", "longest sequence", "last header offset",
                     "last sequence offset"),
    "protein database": ("magic", "build", "version", "sequence count", "letter count", "table offset",
                         "second header size"),
    "k-mer table": ("capacity", "size", "key bits", "value bits"),
    "classifier options": ("k-mer length", "minimizer length", "reverse complement version", "k-mer length's low byte",
                           "k-mer length's second byte", "spaced seed mask's half base",
                           "spaced seed mask's top bits", "spaced seed mask's top base"),
    "taxonomy": ("magic", "node count", "name block length", "rank block length"),
    "pressed models": ("magic", "flags", "node count", "alphabet type", "last model's last 64 bytes"),
    "search headers": ("record length", "definition line length", "title field length", "title length",
                       "identifier field length"),
    "BAM": ("magic", "header text length", "reference count"),
}


def header_changes(fmt, data):
    """{field: (offset, byte)} of a binary input's header."""
    if fmt == "search index":
        return _search_index(data)
    if fmt == "BAM":
        return _bam(data)
    if fmt == "search headers":
        return _search_headers(data)
    end = len(data)
    byte = lambda k: data[k] if k < end else 0
    return {
        "k-mer index": {"template count": (3, 0x80), "key length": (4, 0), "prefix length": (8, 0xFF),
                        "prefix": (19, 0xFF), "bucket count": (27, 1), "key count": (35, 1), "value count": (43, 1),
                        "empty mark": (51, 1), "trailer k-mer size": (end - 8, 0), "trailer flags": (end - 1, 0x80)},
        "template lengths": {"count": (3, 0x80), "indexing k-mer size": (4, 0)},
        "old k-mer index": {"template count": (3, 0x80), "k-mer size": (4, 0), "prefix length": (8, 0xFF),
                            "prefix": (19, 0xFF), "bucket count": (27, 1), "key count": (31, 0x7F),
                            "packed key words": (35, 0x7F), "value count": (39, 0x7F), "empty mark": (43, 0x7F)},
        "old template lengths": {"count": (3, 0x80)},
        "protein database": {"magic": (0, byte(0) ^ 0xFF), "build": (8, 0x10), "version": (12, 9),
                             "sequence count": (20, 1), "letter count": (31, 0x7F), "table offset": (39, 0x7F),
                             "second header size": (47, 0x7F)},
        "k-mer table": {"capacity": (7, 0x7F), "size": (15, 0x7F), "key bits": (16, byte(16) ^ 1),
                        "value bits": (24, byte(24) ^ 1)},
        "classifier options": {"k-mer length": (7, 0x7F), "minimizer length": (15, 0x7F),
                               # The version's top byte: its low 8 bits, the scanner's, stay 1. (A
                               # negative version is read as 0.)
                               "reverse complement version": (51, 0x7F),
                               # One byte of a k of 35, as a single changed byte makes it.
                               "k-mer length's low byte": (0, 220), "k-mer length's second byte": (1, 0xFF),
                               "spaced seed mask's half base": (16, 0x01),
                               # Above the l-mer: half a base, and a whole base that leaves the
                               # l-mer none of its own.
                               "spaced seed mask's top bits": (23, 0x40), "spaced seed mask's top base": (23, 0xC0)},
        "taxonomy": {"magic": (0, ord("t")), "node count": (15, 0x7F), "name block length": (23, 0x7F),
                     "rank block length": (31, 0x7F)},
        # The first model's record: an accession announced by the flags shifts every field after.
        "pressed models": {"magic": (0, byte(0) ^ 0xFF), "flags": (5, byte(5) | 2), "node count": (11, 0x7F),
                           "alphabet type": (12, 9),
                           # None: the file is cut at that offset instead.
                           "last model's last 64 bytes": (end - 64, None)},
    }[fmt]


def header_format(i):
    """The binary format of an input whose header fields get cases, or None."""
    if i.header:
        return i.header
    for end, fmt in ((".comp.b", "k-mer index"), (".length.b", "template lengths"), (".nin", "search index"),
                     (".pin", "search index"), (".nhr", "search headers"),
                     (".phr", "search headers"), (".psdb", "protein database"), ("hash.tsd", "k-mer table"),
                     ("opts.tsd", "classifier options"), ("taxo.tsd", "taxonomy"), (".p3m", "pressed models"),
                     (".bam", "BAM")):
        if i.path.endswith(end):
            return fmt
    return None


class In:
    """An input of a row: its path in the case's folder; `kind` "fasta" or "fastq" for a sequence
    input (which gets the broken cases), "data" for any other file whose damage the program must
    see (a report, a table, a database file: cut short, or NUL bytes), "text" for a table of lines
    (which a cut leaves valid: NUL bytes only). `device` and `fifo` are the exact refusals expected (with
    {IN} for the path and {LABEL} for its file name), `done` checks a run that read a FIFO to its
    end (given the case's folder and the process's result); without them the checks are generic."""

    def __init__(self, path, kind=None, device=None, fifo=None, done=None, found=False, empty=False, unread=False,
                 skipped=False, header=None, lines=False):
        self.path, self.kind, self.device, self.fifo, self.done = path, kind, device, fifo, done
        # The binary format whose header fields get a case each (found from the file's extension
        # when not given).
        self.header = header
        # An input that may not be empty (a list, a report, a database file): its empty form is a
        # broken case too.
        self.empty = empty
        # Found by searching a folder, where a file that is not a regular file is passed over (no
        # refusal: the run completes without reading it).
        self.found = found
        # Named on the command line but never read on the row's road (a run is the same without
        # it): the outputs are checked against it, and as a device or a FIFO it is left unopened.
        self.unread = unread
        # One of many inputs of a run that passes over an input it cannot read (a device, or bytes
        # that are no sequence text) with a warning naming it, and completes with the others.
        self.skipped = skipped
        # A file of lines of another kind than "text" (a list of file names, which a cut inside a
        # line damages): its CR LF and old Mac forms get the cases of a text input's.
        self.lines = lines or kind == "text"


class Out:
    """An output of a row: its path in the case's folder. `arg`: the command line names it (as
    {OUT:path}); `derived`: its name is made from the first input's, so that input cannot be put
    in its place under the same name."""

    def __init__(self, path, arg=False, derived=False, read_when_present=False, layout=False, scratch=False,
                 record=False):
        self.path, self.arg, self.derived = path, arg, derived
        # A scratch file the run leaves (a search report it reads back), which a run removes before
        # it makes it anew, so that an earlier run's cannot pass for its own: no result to keep.
        # `record`: what a run says of itself as it goes (its log, the parameters and the dataset it
        # hands its steps), written before the inputs are read and kept by a run that fails, to tell
        # why: no result either.
        self.scratch = scratch or record
        # Read instead of written when it exists (genecall's training file): a link there to an
        # input is read as such a file, and a refusal names this file only.
        self.read_when_present = read_when_present
        # Tells where its input's bytes lie (a FASTA index: offsets, line widths counted with their
        # line ends), not what they hold: a CR LF twin of the input changes it.
        self.layout = layout


class Row:
    """A program run: `argv` with {BIN} for the programs' folder, {FX} for the shared read-only
    fixtures, {IN:path} and {OUT:path} for the inputs and outputs that the command line names;
    `files` maps a path of the case's folder to the fixture copied there (a file or a folder), or
    None for an empty folder."""

    def __init__(self, name, argv, files, inputs, outputs, env=None, names_file=True, accepts=(), emptied=None,
                 numbered=None):
        self.name, self.argv, self.files, self.inputs, self.outputs, self.env = name, argv, files, inputs, outputs, env
        # (an output or a folder of outputs, its numbered name) where the program, finding an output
        # of its name already there, writes under the next numbered name instead of replacing it: a
        # run after a killed one that left such a name may write its result there. Listed in the
        # order the run puts them in place, the first first.
        self.numbered = numbered
        # (the word of the command line that names a folder, the folder the run empties or replaces:
        # that one or one inside it), where the run empties or replaces a folder.
        self.emptied = emptied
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
    got = _split_run(argv, cwd, env or {})
    return None if got is None else (got[0], got[2])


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
    # Qualities as a sequencer gives them: good and varied (Q30 to Q40), then a low tail (Q2 to
    # Q12) of 10 to 45 bases, so that the trimming and the scoring of reads act on every read.
    # (Their own generator: the fixtures drawn from `rng` stay as they were.)
    qualities = random.Random(156)

    def quality():
        tail = qualities.randrange(10, 46)
        return "".join(chr(33 + qualities.randrange(30, 41)) for _ in range(150 - tail)) + "".join(
            chr(33 + qualities.randrange(2, 13)) for _ in range(tail))

    with open(os.path.join(d, "reads.fq"), "w") as f1, open(os.path.join(d, "reads_2.fq"), "w") as f2:
        for i in range(200):
            s = rng.randrange(0, 19600)
            f1.write("@r%d/1\n%s\n+\n%s\n" % (i, genome[s:s + 150], quality()))
            mate = "".join(comp[c] for c in reversed(genome[s + 250:s + 400]))
            f2.write("@r%d/2\n%s\n+\n%s\n" % (i, mate, quality()))
    write(os.path.join(d, "proteins.fa"), fasta("p1", "MSIQHFRVALIPFFAAFCLPVFA") +
          fasta("p2", "MKKLLPTAAAGLLLLAAQPAMAMDIGINSDPNSSSVDKLAAALEHHHHHH"))
    write(os.path.join(d, "idx1.txt"), "ACGTACGT\nTTGGCCAA\n")
    write(os.path.join(d, "idx2.txt"), "GGGGAAAA\n")
    write(os.path.join(d, "limits.txt"), "duplication\twarn\t70\nduplication\terror\t50\nkmer\tignore\t1\n")
    # The contig screen's database: one gene of the genome.
    write(os.path.join(d, "screen/genes/sequences"),
          fasta("ncbi~~~geneA~~~ACC1~~~BETA-LACTAM class A, beta-lactamase", genome[1000:1900]))
    subprocess.run([b("contigscreen"), "--setupdb", "--datadir", os.path.join(d, "screen")], check=True,
                   capture_output=True, timeout=60)
    # The classifier's demonstration database, with reads of its own taxa.
    subprocess.run([b("taxsorter-demodb"), os.path.join(d, "taxa"), "1"], check=True, capture_output=True, timeout=120)
    # The marker finder's test database, indexed as its update indexes it.
    shutil.copytree(test_data(TREE, "markerhunt", "db"), os.path.join(d, "mdb"))
    for name, kind in (("AMRProt.fa", "prot"), ("AMR_CDS.fa", "nucl"), ("AMR_DNA-Escherichia.fa", "nucl")):
        src = os.path.join(d, "mdb", name)
        subprocess.run([b("makelsearchdb"), "--in", src, "--dbtype", kind, "--out", src[:-3]], check=True,
                       capture_output=True, timeout=60)
    subprocess.run([b("profpress"), os.path.join(d, "mdb/AMR.LIB")], check=True, capture_output=True, timeout=60)
    # Profiles that name what they find (a description each) and a contig holding the genes they
    # find, the last model's (qacE) among them: a pressed file that loses its end loses calls.
    with open(os.path.join(d, "mdb/AMR.LIB")) as f:
        described = re.sub(r"^NAME  (\S+)_profile\n", r"NAME  \1_profile\nDESC  \1 family protein\n", f.read(), flags=re.M)
    write(os.path.join(d, "plib/AMR.LIB"), described)
    subprocess.run([b("profpress"), os.path.join(d, "plib/AMR.LIB")], check=True, capture_output=True, timeout=60)
    spacer = random.Random(7)
    with open(os.path.join(d, "mdb/AMR_CDS.fa")) as f:
        genes = [g.split("\n", 1)[1].replace("\n", "") for g in f.read().split(">")[1:]]
    write(os.path.join(d, "amr_contigs.fa"), fasta("ctg1", "".join(
        "".join(spacer.choice("ACGT") for _ in range(1500)) + g for g in genes + [""])))
    # The point-mutation finder's test database.
    shutil.copytree(test_data(TREE, "mutscan", "db"), os.path.join(d, "mutdb"))
    # The resistance gene identifier's local database, built from its test card.json.
    os.makedirs(os.path.join(d, "localDB"))
    shutil.copy(test_data(TREE, "cardmatch", "card.json"), os.path.join(d, "localDB/card.json"))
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
    # The same reference indexed for counting k-mers alone (its length file holds three arrays).
    subprocess.run([b("refhits"), "index", "-i", os.path.join(d, "ref.fa"), "-o", os.path.join(d, "sparsedb"),
                    "-Sparse", "TG"], check=True, capture_output=True, timeout=60)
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
    # Small side files: lists, primers, regions, patterns, adapters.
    comp_of = lambda s: "".join(comp[c] for c in reversed(s))
    write(os.path.join(d, "list.txt"), "ref.fa\ncontam.fa\n")
    write(os.path.join(d, "contigs_list.txt"), "contigs.fa\n")
    write(os.path.join(d, "contam.fa"), fasta("contam", genome[3000:3600]))
    write(os.path.join(d, "contam_list.txt"), "contam.fa\n")
    write(os.path.join(d, "primers.tsv"), "p1\t%s\t%s\n" % (genome[1000:1020], comp_of(genome[1400:1420])))
    write(os.path.join(d, "kv.tsv"), "c1\tfirst\nc2\tsecond\n")
    write(os.path.join(d, "ids.txt"), "c1\n")
    write(os.path.join(d, "regions.bed"), "c1\t10\t100\nc2\t5\t50\n")
    write(os.path.join(d, "genes.gtf"), 'c1\tsrc\tCDS\t10\t100\t.\t+\t.\tgene_id "g1"; transcript_id "t1";\n')
    write(os.path.join(d, "regions.txt"), "c1:1-100\nc2:5-50\n")
    write(os.path.join(d, "query.fa"), fasta("q", genome[2000:2060]))
    write(os.path.join(d, "adapters.fa"), fasta("a1", "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA"))
    write(os.path.join(d, "described.fa"), fasta("g1 Escherichia coli plasmid one", genome[:3000]) +
          fasta("g2 Escherichia coli plasmid two", genome[3000:6000]))
    with open(os.path.join(d, "reads.fq")) as f:
        lines = f.read().split("\n")
    write(os.path.join(d, "some.fa"), "".join(">%s\n%s\n" % (lines[k][1:], lines[k + 1]) for k in range(0, 20, 4)))
    write(os.path.join(d, "windows.txt"), "".join("c%d_sliding:%d-%d\t%d\n" % (c, s + 1, s + 100, s % 7)
                                                  for c in (1, 2) for s in range(0, 500, 50)))
    write(os.path.join(d, "tab.txt"), "".join("s%d\t%s\n" % (k, genome[k * 100:k * 100 + 80]) for k in range(5)))
    # An index of the 0.14 layout, which update converts: a direct table of 4-letter keys (256
    # buckets of u32, the start of each key's list or 1), three keys of template 1, u32 values.
    old = struct.pack("<IIIQQIIII", 2, 4, 0, 0, 256, 3, 0, 2, 1)
    old += b"".join(struct.pack("<I", 0 if k in (5, 17, 200) else 1) for k in range(256)) + struct.pack("<II", 1, 1)
    with open(os.path.join(d, "old.comp.b"), "wb") as f:
        f.write(old)
    with open(os.path.join(d, "old.length.b"), "wb") as f:
        f.write(struct.pack("<III", 2, 4, 20))
    # A second database of each kind the table merges or compares.
    subprocess.run([b("refhits"), "index", "-i", os.path.join(d, "contigs.fa"), "-o", os.path.join(d, "db2")],
                   check=True, capture_output=True, timeout=60)
    write(os.path.join(d, "screen2/genes/sequences"),
          fasta("ncbi~~~geneA~~~ACC1~~~BETA-LACTAM class A, beta-lactamase", genome[1000:1900]))
    write(os.path.join(d, "screen2/other/sequences"),
          fasta("ncbi~~~geneB~~~ACC2~~~BETA-LACTAM class A, beta-lactamase", genome[4000:4900]))
    # Genes called on the contigs, with their proteins, and two search tables to merge.
    subprocess.run([b("genecall"), "-q", "-f", "gff", "-i", os.path.join(d, "contigs.fa"), "-o",
                    os.path.join(d, "genes.gff"), "-a", os.path.join(d, "genes.faa")], check=True, capture_output=True,
                   timeout=60)
    for name in ("a.tsv", "b.tsv"):
        subprocess.run([b("protscan"), "lsearchp", "-q", os.path.join(d, "proteins.fa"), "-d", os.path.join(d, "pdb"),
                        "-o", os.path.join(d, name)], check=True, capture_output=True, timeout=60)
    # A protein search report of the resistance genes' own proteins against their database.
    subprocess.run([b("lsearchp"), "--query", os.path.join(d, "localDB/proteindb.fsa"), "--db",
                    os.path.join(d, "localDB/protein.db"), "--outfmt", "5", "--out", os.path.join(d, "report.xml"),
                    "--num_threads", "1"], check=True, capture_output=True, timeout=60)
    # An annotation database folder of one protein set, and a folder of rRNA profiles.
    os.makedirs(os.path.join(d, "adb/kingdom/Bacteria"))
    shutil.copy(os.path.join(d, "proteins.fa"), os.path.join(d, "adb/kingdom/Bacteria/sprot"))
    subprocess.run([b("makelsearchdb"), "--in", os.path.join(d, "proteins.fa"), "--dbtype", "prot", "--out",
                    os.path.join(d, "adb/kingdom/Bacteria/sprot")], check=True, capture_output=True, timeout=60)
    os.makedirs(os.path.join(d, "rdb"))
    shutil.copy(os.path.join(TREE, "libs", "rrnaseek", "db", "bac.hmm"), os.path.join(d, "rdb/bac.hmm"))
    # A folder laid out as the assembly examples are, for the classifier's demonstration database:
    # its assembly is a gzipped FASTA of the genome, so that the row stands whether or not the
    # examples are unpacked.
    os.makedirs(os.path.dirname(os.path.join(d, "kaptive", KAPTIVE_GENOME)))
    with gzip.open(os.path.join(d, "kaptive", KAPTIVE_GENOME), "wt") as f:
        f.write(fasta("kp1", genome[:20000]))
    # The reads unaligned, as SAM and as BAM.
    reads = [(lines[k][1:], lines[k + 1], lines[k + 3]) for k in range(0, len(lines) - 1, 4)]
    write(os.path.join(d, "reads.sam"), "@HD\tVN:1.6\tSO:unsorted\n" + "".join(
        "%s\t4\t*\t0\t0\t*\t*\t0\t0\t%s\t%s\n" % r for r in reads))
    with open(os.path.join(d, "reads.bam"), "wb") as f:
        f.write(bam_of(reads))
    # The reference's database decontaminated, for a mapping run that removes contamination.
    subprocess.run([b("refhits"), "index", "-deCon", os.path.join(d, "contam.fa"), "-t_db", os.path.join(d, "refdb")],
                   check=True, capture_output=True, timeout=60)


def bgzf(data):
    """Blocked gzip: members of at most 64 KiB with their size in an extra field, and the empty
    member that ends the file."""
    out = b""
    for at in list(range(0, len(data), 60000)) + [len(data)]:
        chunk = data[at:at + 60000] if at < len(data) else b""
        z = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = z.compress(chunk) + z.flush()
        out += struct.pack("<BBBBIBBHBBHH", 31, 139, 8, 4, 0, 0, 255, 6, 66, 67, 2, len(packed) + 25) + packed
        out += struct.pack("<II", zlib.crc32(chunk) & 0xFFFFFFFF, len(chunk))
    return out


def bam_of(reads):
    """A BAM file of unaligned reads (name, sequence, qualities)."""
    text = b"@HD\tVN:1.6\tSO:unsorted\n"
    data = b"BAM\1" + struct.pack("<i", len(text)) + text + struct.pack("<i", 0)
    code = {c: n for n, c in enumerate("=ACMGRSVTWYHKDBN")}
    for name, seq, qual in reads:
        packed = bytes((code[seq[k]] << 4) | (code[seq[k + 1]] if k + 1 < len(seq) else 0)
                       for k in range(0, len(seq), 2))
        body = struct.pack("<iiBBHHHiiii", -1, -1, len(name) + 1, 255, 4680, 0, 4, len(seq), -1, -1, 0)
        body += name.encode() + b"\0" + packed + bytes(ord(q) - 33 for q in qual)
        data += struct.pack("<i", len(body)) + body
    return bgzf(data)


def table():
    annot = ["--norrna", "--notrna", "--nocrispr", "--notbl2asn", "--noanno"]

    def data_file(path, text):
        return lambda w, r: text in open(os.path.join(w, path), errors="replace").read()

    mdb_files = ["AMR.LIB", "AMRProt.fa", "fam.tsv", "AMR_CDS.fa", "AMRProt-mutation.tsv", "AMRProt-suppress.tsv",
                 "AMRProt-susceptible.tsv", "AMR_DNA-Escherichia.tsv", "ReferenceGeneCatalog.txt", "taxgroup.tsv",
                 "version.txt", "AMRProt.pin", "AMR_CDS.nin", "AMR.LIB.p3m"]
    mutdb = "mutdb/klebsiella_pneumoniae/"
    # The resistance gene identifier's scratch files, named from its input's: "<input>.temp...".
    cardmatch_scratch = lambda source, ends: [Out("out/%s.temp%s" % (source, x), derived=True, scratch=True)
                                              for x in ends]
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
             "taxa/taxo.tsd": "taxa/taxo.tsd", "taxa/opts.tsd": "taxa/opts.tsd",
             "taxa/tsd.set.sha256": "taxa/tsd.set.sha256"},
            [In("demo_R1.fastq", "fastq", device="taxsorter: {IN}: " + DEVICE_REASON,
                done=lambda w, r: "sequences classified" in r[1] or " 0 sequences unclassified" in r[1]),
             In("taxa/hash.tsd"), In("taxa/taxo.tsd"), In("taxa/opts.tsd")],
            [Out("report.txt", arg=True), Out("report.mpa", arg=True), Out("classified.out", arg=True)]),
        Row("taxsorter-build", ["{BIN}/taxsorter-build", "{IN:taxonomy.tsv}", "{IN:genomes.tsv}", "db"],
            {"taxonomy.tsv": "build/taxonomy.tsv", "genomes.tsv": "build/genomes.tsv", "g2.fa": "build/g2.fa",
             "g3.fa": "build/g3.fa"},
            [In("g2.fa", "fasta"), In("taxonomy.tsv"), In("genomes.tsv"), In("g3.fa", "fasta")],
            [Out("db/hash.tsd"), Out("db/taxo.tsd"), Out("db/opts.tsd"), Out("db/tsd.set.sha256")]),
        Row("asmqual", ["{BIN}/asmqual", "-t", "1", "-o", "out", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta",
                device="Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + DEVICE_REASON,
                fifo="Skipping {LABEL} because it cannot be read: I/O error reading FASTA: {IN} is " + READ_TWICE)],
            [Out("out/report.txt"), Out("out/report.tsv"), Out("out/report.html"), Out("out/report.pdf"),
             Out("out/transposed_report.tsv"), Out("out/asmqual.log", record=True),
             Out("out/basic_stats/GC_content_plot.pdf"),
             Out("out/basic_stats/cumulative_plot.pdf"), Out("out/basic_stats/Nx_plot.pdf"),
             Out("out/contigview_viewers/contig_size_viewer.html")], accepts=EVERY_CR),
        Row("asmqual, reference", ["{BIN}/asmqual", "-t", "1", "-o", "out", "-r", "{IN:ref.fa}", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "ref.fa": "ref.fa"},
            [In("ref.fa", "fasta", device="I/O error reading FASTA: {IN} is " + DEVICE_REASON,
                fifo="I/O error reading FASTA: {IN} is " + READ_TWICE), In("contigs.fa", "fasta")],
            [Out("out/report.tsv"), Out("out/aligned_stats/NGAx_plot.pdf"),
             Out("out/contigs_reports/misassemblies_report.tsv"), Out("out/genome_stats/genome_info.txt")],
            accepts=EVERY_CR),
        # The pages without their scripts and style sheets embedded: the files they name beside them
        # are outputs too.
        Row("asmqual, page files", ["{BIN}/asmqual", "-t", "1", "-o", "out", "--no-plots", "--no-portable-html",
                                    "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta")],
            [Out("out/report.html"), Out("out/static/report.css"), Out("out/static/scripts/build_report.js"),
             Out("out/contigview.css"), Out("out/contigview_viewers/d3.js")], accepts=EVERY_CR),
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
            [Out("db." + x) for x in ("nin", "nsq", "nhr", "nin.sha256", "nsq.sha256", "nhr.sha256",
                                      "nin.set.sha256")]),
        Row("makelsearchdb, protein", ["{BIN}/makelsearchdb", "--in", "{IN:proteins.fa}", "--dbtype", "prot", "--out",
                                       "db"],
            {"proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta")],
            [Out("db." + x) for x in ("pin", "psq", "phr", "pin.sha256", "psq.sha256", "phr.sha256",
                                      "pin.set.sha256")]),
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
        # Each run lays out its configuration folder anew.
        Row("graphasm-driver", ["{BIN}/graphasm-driver", "-o", "out", "--isolate", "-s", "{IN:reads.fq}", "-k", "21",
                                "-t", "2", "-m", "4"],
            {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")],
            [Out("out/" + f, record=True)
             for f in ["params.txt", "graphasm.log", "input_dataset.yaml", "dataset.info"]] +
            [Out("out/" + f) for f in graphasm_outputs[:2]] + [Out("out/K21/final_contigs.fasta")],
            env={"GRAPHASM_BIN": ""}, emptied=("out", "out/configs")),
        Row("seqtyper", ["{BIN}/seqtyper", "--lsearch-lib", "--datadir", "mlst/pubmlst", "--lsearchdb",
                         "mlst/lsearch/mlst.fa", "--outfile", "{OUT:st.tsv}", "--json", "{OUT:st.json}", "--novel",
                         "{OUT:novel.fa}", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa", "mlst": "mlst"},
            [In("contigs.fa", "fasta"), In("mlst/lsearch/mlst.fa"), In("mlst/pubmlst/kpneumoniae/kpneumoniae.txt"),
             In("mlst/pubmlst/kpneumoniae/gapA.tfa"), In("mlst/lsearch/mlst.fa.nin")],
            [Out("st.tsv", arg=True), Out("st.json", arg=True), Out("novel.fa", arg=True)]),
        Row("refhits", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb", "-vcf", "-sam", "0",
                        "-ef", "-matrix", "-a", "-tsv", "1"],
            {"reads.fq": "reads.fq", "refdb.comp.b": "refdb.comp.b", "refdb.length.b": "refdb.length.b",
             "refdb.name": "refdb.name", "refdb.seq.b": "refdb.seq.b"},
            [In("reads.fq", "fastq"), In("refdb.comp.b"), In("refdb.length.b"), In("refdb.name"), In("refdb.seq.b")],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz"), Out("res.vcf.gz"), Out("res.mapstat"),
             Out("res.mat.gz"), Out("res.frag_raw.gz"), Out("res.tsv")]),
        Row("refhits, index", ["{BIN}/refhits", "index", "-i", "{IN:ref.fa}", "-o", "db"], {"ref.fa": "ref.fa"},
            [In("ref.fa", "fasta")], [Out("db" + x + y) for x in (".comp.b", ".length.b", ".name", ".seq.b")
                                      for y in ("", ".sha256")] + [Out("db.set.sha256")]),
        Row("cardmatch", ["{BIN}/cardmatch", "main", "-i", "{IN:contigs.fa}", "-o", "out/r", "-t", "contig",
                          "--local", "-n", "1"], {"contigs.fa": "contigs.fa", "localDB": "localDB"},
            [In("contigs.fa", "fasta"), In("localDB/card.json"), In("localDB/proteindb.fsa")],
            [Out("out/r.json"), Out("out/r.txt")] + cardmatch_scratch("contigs.fa", (
                "", ".contig.fsa", ".contig.fsa.lsearchRes.xml", ".contigToORF.fsa", ".db.nhr", ".db.nhr.sha256",
                ".db.nin", ".db.nin.sha256", ".db.nsq", ".db.nsq.sha256", ".draft", ".homolog.json",
                ".lsearchRes.rrna.xml", ".overexpression.json", ".potentialGenes", ".predictedGenes.json",
                ".predictedGenes.protein.json", ".rrna.json", ".variant.json"))),
        Row("cardmatch, protein", ["{BIN}/cardmatch", "main", "-i", "{IN:proteins.fa}", "-o", "out/r", "-t",
                                   "protein", "--local", "-n", "1"], {"proteins.fa": "proteins.fa", "localDB": "localDB"},
            [In("proteins.fa", "fasta"), In("localDB/card.json")],
            [Out("out/r.json"), Out("out/r.txt")] + cardmatch_scratch("proteins.fa", (
                ".homolog.json", ".lsearchRes.xml", ".overexpression.json", ".variant.json"))),
        Row("cardmatch, database", ["{BIN}/cardmatch", "database", "--card_json", "{IN:card.json}", "--output", "db"],
            {"card.json": "localDB/card.json"}, [In("card.json")],
            [Out("db/proteindb.fsa"), Out("db/protein.db.pin"), Out("db/protein.db.psq"), Out("db/protein.db.phr"),
             Out("db/protein.db.pin.sha256"), Out("db/protein.db.psq.sha256"), Out("db/protein.db.phr.sha256"),
             Out("db/protein.db.pin.set.sha256"),
             Out("db/rnadb.fsa"), Out("db/16s_rRNA.txt"), Out("db/23s_rRNA.txt"), Out("db/.ncbirc")]),
        Row("protscan makedb", ["{BIN}/protscan", "makedb", "--in", "{IN:proteins.fa}", "-d", "{OUT:db.psdb}"],
            {"proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta")], [Out("db.psdb", arg=True)]),
        Row("protscan lsearchp", ["{BIN}/protscan", "lsearchp", "-q", "{IN:proteins.fa}", "-d", "pdb", "-o",
                                  "{OUT:hits.tsv}"], {"proteins.fa": "proteins.fa", "pdb": "pdb"},
            [In("proteins.fa", "fasta"), In("pdb", header="protein database")], [Out("hits.tsv", arg=True)]),
        Row("protscan lsearchp, FASTA database", ["{BIN}/protscan", "lsearchp", "-q", "{IN:proteins.fa}", "-d",
                                                  "{IN:db.fa}", "-o", "{OUT:hits.tsv}"],
            {"proteins.fa": "proteins.fa", "db.fa": "proteins.fa"}, [In("proteins.fa", "fasta"), In("db.fa", "fasta")],
            [Out("hits.tsv", arg=True)]),
        Row("profpress", ["{BIN}/profpress", "-f", "{IN:AMR.LIB}"], {"AMR.LIB": "mdb/AMR.LIB"}, [In("AMR.LIB")],
            [Out("AMR.LIB.p3m", derived=True), Out("AMR.LIB.p3i", derived=True), Out("AMR.LIB.p3f", derived=True),
             Out("AMR.LIB.p3p", derived=True)]),
        Row("profsearch", ["{BIN}/profsearch", "--cpu", "1", "-o", "{OUT:report.txt}", "--tblout", "{OUT:t.tsv}",
                           "--domtblout", "{OUT:d.tsv}", "{IN:AMR.LIB}", "{IN:proteins.fa}"],
            {"AMR.LIB": "mdb/AMR.LIB", "proteins.fa": "proteins.fa"}, [In("proteins.fa", "fasta"), In("AMR.LIB")],
            [Out("report.txt", arg=True), Out("t.tsv", arg=True), Out("d.tsv", arg=True)], names_file=False),
        Row("trnaseek", ["{BIN}/trnaseek", "{IN:contigs.fa}", "{OUT:trna.txt}"], {"contigs.fa": "contigs.fa"},
            [In("contigs.fa", "fasta")], [Out("trna.txt", arg=True)]),
        Row("trnaseek, report option", ["{BIN}/trnaseek", "-o", "{OUT:trna.txt}", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa"}, [In("contigs.fa", "fasta")], [Out("trna.txt", arg=True)]),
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
             Out("out/reportfold_data/reportfold_data.json"), Out("out/reportfold_data/reportfold_general_stats.txt")],
            numbered=(("out/reportfold_data", "out/reportfold_data_1"),
                      ("out/reportfold_report.html", "out/reportfold_report_1.html"))),
        # Forced, the run replaces the data folder of an earlier report.
        Row("reportfold, forced", ["{BIN}/reportfold", "-q", "-f", "-o", "out", "analysis"], {"analysis": "analysis"},
            [In("analysis/reads_readlens/readlens_data.txt", found=True)],
            [Out("out/reportfold_report.html"), Out("out/reportfold_data/reportfold_readlens.txt"),
             Out("out/reportfold_data/reportfold_sources.txt")], emptied=("out", "out/reportfold_data")),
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
                    [In("contigs.fa", "fasta")], [Out("contigs.fa.fai", derived=True, layout=True)], names_file=False,
                    # A file without a line feed is indexed as one nameless record, with a warning.
                    accepts=("NUL bytes",)))
    rows.append(Row("molbench split", ["{BIN}/molbench", "split", "-p", "2", "-O", "parts", "{IN:contigs.fa}"],
                    {"contigs.fa": "contigs.fa"}, [In("contigs.fa", "fasta")],
                    [Out("parts/contigs.part_001.fa", derived=True), Out("parts/contigs.part_002.fa", derived=True)],
                    names_file=False))
    # Every subcommand and option of the programs' help that names a file (see coverage()).
    refdb = ["refdb.comp.b", "refdb.length.b", "refdb.name", "refdb.seq.b"]
    refdb_decon = ["refdb.decon.comp.b"] + refdb[1:]
    db2 = ["db2.comp.b", "db2.length.b", "db2.name", "db2.seq.b"]
    # Each file of a k-mer database is written with its digest record beside it, and the record of
    # the whole set.
    kmer_files = (".comp.b", ".length.b", ".name", ".seq.b")
    kmer_db = lambda prefix: [Out(prefix + x + y) for x in kmer_files for y in ("", ".sha256")] + [
        Out(prefix + ".set.sha256")]
    db_files = lambda names: {x: x for x in names}
    db_inputs = lambda names: [In(x, "data", empty=x.endswith(".name")) for x in names]
    # The packed sequences hold two bits a letter: NUL bytes are valid letters (A), and only a size
    # that does not fit the lengths is seen. Their rows take them apart, accepting NUL bytes.
    packed = lambda names: [x for x in names if x.endswith(".seq.b")]
    unpacked = lambda names: [x for x in names if not x.endswith(".seq.b")]
    packed_accepted = ("NUL bytes of its length",)
    # The 0.14 index that update converts, and its length file.
    old_db = {"old.comp.b": "old.comp.b", "old.length.b": "old.length.b"}
    old_records = [Out("old.comp.b.sha256"), Out("old.length.b.sha256"), Out("old.set.sha256")]
    rows += [
        Row("refhits merge", ["{BIN}/refhits", "merge", "-t_db", "refdb", "-s_db", "db2", "-o", "merged"],
            db_files(refdb + db2), db_inputs(unpacked(db2 + refdb)), kmer_db("merged")),
        Row("refhits merge, packed sequences", ["{BIN}/refhits", "merge", "-t_db", "refdb", "-s_db", "db2", "-o",
                                                "merged"],
            db_files(refdb + db2), db_inputs(packed(db2 + refdb)), kmer_db("merged"), accepts=packed_accepted),
        # A list cut short is a list of another file's name, which the refusal names. Two names, so
        # that its old Mac form is two lines, not one name holding a CR.
        Row("refhits index, batch", ["{BIN}/refhits", "index", "-batch", "{IN:list.txt}", "-o", "db"],
            {"list.txt": "list.txt", "ref.fa": "ref.fa", "contam.fa": "contam.fa"},
            [In("list.txt", "text", empty=True), In("ref.fa", "fasta"), In("contam.fa", "fasta")], kmer_db("db")),
        Row("refhits index, added to a database",
            ["{BIN}/refhits", "index", "-i", "{IN:contigs.fa}", "-o", "new", "-t_db", "refdb"],
            dict(db_files(refdb), **{"contigs.fa": "contigs.fa"}), [In("contigs.fa", "fasta")] +
            db_inputs(unpacked(refdb)), kmer_db("new")),
        # An add into the database itself: its four files are read and replaced (its inputs and its
        # outputs, as for update). Its inputs' damaged forms are the add's above (the same reading);
        # what it says, timings included, is no result to compare.
        Row("refhits index, added in place",
            ["{BIN}/refhits", "index", "-i", "{IN:contigs.fa}", "-o", "refdb", "-t_db", "refdb"],
            dict(db_files(refdb), **{"contigs.fa": "contigs.fa"}), [In("contigs.fa")] + [In(x) for x in refdb],
            [Out(x + ".sha256") for x in refdb] + [Out("refdb.set.sha256")]),
        Row("refhits index, added to a database, packed sequences",
            ["{BIN}/refhits", "index", "-i", "{IN:contigs.fa}", "-o", "new", "-t_db", "refdb"],
            dict(db_files(refdb), **{"contigs.fa": "contigs.fa"}), db_inputs(packed(refdb)), kmer_db("new"),
            accepts=packed_accepted),
        Row("refhits index, decontaminated",
            ["{BIN}/refhits", "index", "-i", "{IN:ref.fa}", "-o", "db", "-deCon", "{IN:contam.fa}"],
            {"ref.fa": "ref.fa", "contam.fa": "contam.fa"}, [In("ref.fa", "fasta"), In("contam.fa", "fasta")],
            kmer_db("db") + [Out("db.decon.comp.b"), Out("db.decon.comp.b.sha256"), Out("db.decon.set.sha256")]),
        Row("refhits index, decontaminated from a list",
            ["{BIN}/refhits", "index", "-i", "{IN:ref.fa}", "-o", "db", "-batchD", "{IN:contam_list.txt}"],
            {"ref.fa": "ref.fa", "contam.fa": "contam.fa", "contam_list.txt": "contam_list.txt"},
            [In("ref.fa", "fasta"), In("contam_list.txt", "text", empty=True), In("contam.fa", "fasta")],
            kmer_db("db") + [Out("db.decon.comp.b"), Out("db.decon.comp.b.sha256"), Out("db.decon.set.sha256")]),
        # A database's own decontamination: its k-mer index alone is read, and the map of it
        # without the contamination's k-mers written beside it, with its digest record.
        Row("refhits index, database decontaminated",
            ["{BIN}/refhits", "index", "-deCon", "{IN:contam.fa}", "-t_db", "refdb"],
            {"contam.fa": "contam.fa", "refdb.comp.b": "refdb.comp.b"},
            [In("contam.fa", "fasta"), In("refdb.comp.b", "data")],
            [Out("refdb.decon.comp.b"), Out("refdb.decon.comp.b.sha256"), Out("refdb.decon.set.sha256")]),
        # The export reads the lengths, the packed sequences and the names, not the k-mer index.
        Row("refhits seq2fasta", ["{BIN}/refhits", "seq2fasta", "-t_db", "refdb"], db_files(refdb[1:]),
            db_inputs(unpacked(refdb[1:])), []),
        Row("refhits seq2fasta, packed sequences", ["{BIN}/refhits", "seq2fasta", "-t_db", "refdb"],
            db_files(refdb[1:]), db_inputs(packed(refdb)), [], accepts=packed_accepted),
        # The comparison reads the two k-mer indexes alone.
        Row("refhits cmp", ["{BIN}/refhits", "cmp", "-t_db", "refdb", "-s_db", "db2"],
            db_files(["refdb.comp.b", "db2.comp.b"]), db_inputs(["refdb.comp.b", "db2.comp.b"]), []),
        # The statistics read the k-mer index and the packed sequences' size alone (which no other
        # file of theirs is read to check).
        Row("refhits db", ["{BIN}/refhits", "db", "-t_db", "refdb"], db_files(["refdb.comp.b", "refdb.seq.b"]),
            [In("refdb.comp.b", "data"), In("refdb.seq.b")], []),
        # The conversion rewrites its two files in place: they are its inputs and its outputs. A
        # length file of count 0 (NUL bytes) has nothing to rearrange, and the index is converted.
        # The converted database is recorded: a digest of each of its files beside it.
        Row("refhits update", ["{BIN}/refhits", "update", "-t_db", "old", "-v", "1415"], old_db,
            [In("old.comp.b", "data", header="old k-mer index")], old_records),
        Row("refhits update, length file", ["{BIN}/refhits", "update", "-t_db", "old", "-v", "1415"], old_db,
            [In("old.length.b", "data", header="old template lengths")], old_records,
            accepts=("NUL bytes of its length",)),
        # The old decontamination map only tells, by being there, that its compressed map is
        # converted too (and is then removed, as the old map beside the index is).
        Row("refhits update, decontamination maps", ["{BIN}/refhits", "update", "-t_db", "old", "-v", "1415"],
            dict(old_db, **{"old.decon.comp.b": "old.comp.b", "old.decon.b": "old.length.b"}),
            [In("old.decon.comp.b", "data", header="old k-mer index"), In("old.decon.b")],
            old_records + [Out("old.decon.comp.b.sha256"), Out("old.decon.set.sha256")]),
        Row("refhits trim", ["{BIN}/refhits", "trim", "-i", "{IN:reads.fq}", "-o", "trimmed"], {"reads.fq": "reads.fq"},
            [In("reads.fq", "fastq")], [Out("trimmed.fq")]),
        Row("refhits trim, QC report", ["{BIN}/refhits", "trim", "-i", "{IN:reads.fq}", "-o", "trimmed", "-qc"],
            {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")], [Out("trimmed.fq"), Out("trimmed.json")]),
        Row("refhits trim, paired", ["{BIN}/refhits", "trim", "-ipe", "{IN:reads.fq}", "{IN:reads_2.fq}", "-o",
                                     "trimmed"], {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"},
            [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")], [Out("trimmed.fq"), Out("trimmed_int.fq")]),
        Row("refhits trim, interleaved", ["{BIN}/refhits", "trim", "-int", "{IN:reads.fq}", "-o", "trimmed"],
            {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")], [Out("trimmed.fq"), Out("trimmed_int.fq")]),
        Row("refhits, paired", ["{BIN}/refhits", "-ipe", "{IN:reads.fq}", "{IN:reads_2.fq}", "-o", "res", "-t_db",
                                "refdb"], dict(db_files(refdb), **{"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"}),
            [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")] + [In(x) for x in refdb],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz")]),
        # Counting k-mers alone needs a database made for it; the packed sequences are not read.
        Row("refhits, sparse", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "sparsedb", "-Sparse"],
            dict(db_files(["sparsedb.comp.b", "sparsedb.length.b", "sparsedb.name"]), **{"reads.fq": "reads.fq"}),
            [In("reads.fq", "fastq"), In("sparsedb.comp.b"), In("sparsedb.length.b"), In("sparsedb.name")],
            [Out("res.spa")]),
        Row("refhits, interleaved", ["{BIN}/refhits", "-int", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb"],
            dict(db_files(refdb), **{"reads.fq": "reads.fq"}), [In("reads.fq", "fastq")] + [In(x) for x in refdb],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz")]),
        Row("contigscreen, two databases set up", ["{BIN}/contigscreen", "--setupdb", "--datadir", "screen"],
            {"screen/genes/sequences": "screen2/genes/sequences", "screen/other/sequences": "screen2/other/sequences"},
            # A folder counts as a database only when its "sequences" is a regular file.
            [In("screen/genes/sequences", "fasta", found=True), In("screen/other/sequences", "fasta", found=True)],
            [Out("screen/%s/sequences.%s" % (g, x)) for g in ("genes", "other") for x in ("nin", "nsq", "nhr")]),
        Row("taxsorter-demodb", ["{BIN}/taxsorter-demodb", "taxa", "1"], {}, [],
            [Out("taxa/" + x) for x in ("hash.tsd", "taxo.tsd", "opts.tsd", "tsd.set.sha256", "demo_R1.fastq",
                                        "demo_R2.fastq")]),
        Row("taxsorter, second file of a pair",
            ["{BIN}/taxsorter", "--db", "taxa", "--report", "{OUT:report.txt}", "-o", "{OUT:classified.out}",
             "{IN:demo_R1.fastq}", "-2", "{IN:demo_R2.fastq}"],
            {"demo_R1.fastq": "taxa/demo_R1.fastq", "demo_R2.fastq": "taxa/demo_R2.fastq",
             "taxa/hash.tsd": "taxa/hash.tsd", "taxa/taxo.tsd": "taxa/taxo.tsd", "taxa/opts.tsd": "taxa/opts.tsd",
             "taxa/tsd.set.sha256": "taxa/tsd.set.sha256"},
            [In("demo_R1.fastq", "fastq"), In("demo_R2.fastq", "fastq"), In("taxa/hash.tsd"), In("taxa/taxo.tsd"),
             In("taxa/opts.tsd")],
            [Out("report.txt", arg=True), Out("classified.out", arg=True)]),
        Row("cardmatch, search report given",
            ["{BIN}/cardmatch", "main", "-i", "{IN:query.fa}", "-o", "out/r", "-t", "protein", "--local", "-n", "1",
             "--lsearch-xml", "{IN:report.xml}"], {"query.fa": "localDB/proteindb.fsa", "report.xml": "report.xml",
                                                   "localDB": "localDB"},
            [In("query.fa", "fasta"), In("report.xml", "data", empty=True), In("localDB/card.json")],
            [Out("out/r.json"), Out("out/r.txt")],
            # With a report given the query is only counted (its header lines, shown in the summary):
            # no search reads its sequences, so text without a header is zero proteins.
            accepts=("NUL bytes",)),
        Row("cardmatch, protein aligner",
            ["{BIN}/cardmatch", "main", "-i", "{IN:query.fa}", "-o", "out/r", "-t", "protein", "--local", "-n", "1",
             "-a", "PROTSCAN", "--card-json", "{IN:card.json}"],
            {"query.fa": "localDB/proteindb.fsa", "localDB": "localDB", "card.json": "localDB/card.json"},
            # --card-json is taken and not read (the document comes from localDB): only the output
            # checks concern it.
            [In("query.fa", "fasta"), In("localDB/protein.db.psdb", "data", empty=True), In("card.json", unread=True)],
            [Out("out/r.json"), Out("out/r.txt")]),
        Row("protscan lsearchn", ["{BIN}/protscan", "lsearchn", "-q", "{IN:contigs.fa}", "-d", "{IN:ref.fa}", "-o",
                                  "{OUT:hits.tsv}"], {"contigs.fa": "contigs.fa", "ref.fa": "ref.fa"},
            [In("contigs.fa", "fasta"), In("ref.fa", "fasta")], [Out("hits.tsv", arg=True)]),
        Row("protscan merge", ["{BIN}/protscan", "merge", "-i", "{IN:a.tsv}", "{IN:b.tsv}", "-o", "{OUT:merged.tsv}"],
            # A part cut inside its last line is read as that line (a last line needs no line end):
            # only its NUL form is broken.
            {"a.tsv": "a.tsv", "b.tsv": "b.tsv"}, [In("a.tsv", "text"), In("b.tsv", "text")],
            [Out("merged.tsv", arg=True)]),
        Row("readscrub, adapter file",
            ["{BIN}/readscrub", "-i", "{IN:reads.fq}", "-o", "{OUT:out.fq}", "--adapter-fasta", "{IN:adapters.fa}",
             "-j", "{OUT:r.json}", "-H", "{OUT:r.html}"], {"reads.fq": "reads.fq", "adapters.fa": "adapters.fa"},
            [In("reads.fq", "fastq"), In("adapters.fa", "fasta", empty=True)],
            # A FASTQ record of the reads is refused with the fixed message, which names no file.
            [Out("out.fq", arg=True), Out("r.json", arg=True), Out("r.html", arg=True)], names_file=False),
        Row("readscrub, paired, merged",
            ["{BIN}/readscrub", "-i", "{IN:reads.fq}", "-I", "{IN:reads_2.fq}", "-m", "--merged-out", "{OUT:merged.fq}",
             "-o", "{OUT:out_1.fq}", "-O", "{OUT:out_2.fq}", "--unpaired1", "{OUT:u1.fq}", "--unpaired2",
             "{OUT:u2.fq}", "--overlapped-out", "{OUT:overlap.fq}", "-j", "{OUT:r.json}", "-H", "{OUT:r.html}"],
            {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"}, [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")],
            [Out(x, arg=True) for x in ("merged.fq", "out_1.fq", "out_2.fq", "u1.fq", "u2.fq", "overlap.fq", "r.json",
                                        "r.html")]),
        Row("markerhunt, gene locations",
            ["{BIN}/markerhunt", "--threads", "1", "-p", "{IN:genes.faa}", "-n", "{IN:contigs.fa}", "-g",
             "{IN:genes.gff}", "-d", "mdb", "-o", "{OUT:found.tsv}"],
            {"genes.faa": "genes.faa", "contigs.fa": "contigs.fa", "genes.gff": "genes.gff", "mdb": "mdb"},
            # A GFF cut inside its last row's attributes still reads as that row (a last line needs no
            # line end): only its NUL form is broken (a cut short of a row's columns is refused).
            [In("genes.faa", "fasta"), In("contigs.fa", "fasta"), In("genes.gff", "text"), In("mdb/AMR.LIB"),
             In("mdb/AMRProt.fa")], [Out("found.tsv", arg=True)]),
        Row("asmqual, features", ["{BIN}/asmqual", "-t", "1", "-o", "out", "-g", "{IN:genes.gff}", "{IN:contigs.fa}"],
            # The feature files are taken and not read in this version (no report row uses them).
            {"contigs.fa": "contigs.fa", "genes.gff": "genes.gff"},
            [In("contigs.fa", "fasta"), In("genes.gff", unread=True)],
            [Out("out/report.txt"), Out("out/report.tsv")], accepts=EVERY_CR),
        Row("seqtyper, file of file names",
            ["{BIN}/seqtyper", "--lsearch-lib", "--datadir", "mlst/pubmlst", "--lsearchdb", "mlst/lsearch/mlst.fa",
             "--outfile", "{OUT:st.tsv}", "--fofn", "{IN:list.txt}"],
            {"contigs.fa": "contigs.fa", "list.txt": "contigs_list.txt", "mlst": "mlst"},
            [In("list.txt", "data", empty=True, lines=True), In("contigs.fa", "fasta")], [Out("st.tsv", arg=True)]),
        Row("graphasm-bin, paired", ["{BIN}/graphasm-bin", "out", "{IN:reads.fq}", "{IN:reads_2.fq}", "-k", "21", "-t",
                                     "2"], {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"},
            [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")], [Out("out/contigs.fasta"), Out("out/scaffolds.fasta")],
            env={"GRAPHASM_NUM_THREADS": "2"}),
        Row("graphasm-driver, paired", ["{BIN}/graphasm-driver", "-o", "out", "--isolate", "-1", "{IN:reads.fq}", "-2",
                                        "{IN:reads_2.fq}", "-k", "21", "-t", "2", "-m", "4"],
            {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"}, [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")],
            [Out("out/contigs.fasta"), Out("out/scaffolds.fasta")], env={"GRAPHASM_BIN": ""},
            emptied=("out", "out/configs")),
    ]
    annotwell_outputs = [Out("out/ANNOTWELL.gff"), Out("out/ANNOTWELL.faa"), Out("out/ANNOTWELL.tsv")]
    sprot = "adb/kingdom/Bacteria/sprot"
    rows += [
        Row("annotwell, database folder", ["{BIN}/annotwell", "--outdir", "out", "--force", "--norrna", "--notrna",
                                           "--nocrispr", "--notbl2asn", "--dbdir", "adb", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "adb": "adb"},
            # A set counts only when its file is a regular file; the search reads its database.
            [In("contigs.fa"), In(sprot, found=True)] + [In(sprot + x, "data") for x in (".pin", ".psq", ".phr")],
            annotwell_outputs),
        Row("annotwell, trusted proteins", ["{BIN}/annotwell", "--outdir", "out", "--force"] + annot +
            ["--proteins", "{IN:known.faa}", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "known.faa": "proteins.fa"},
            # Without a database folder the annotation stages are none, the trusted set's among them.
            [In("contigs.fa"), In("known.faa", unread=True)], annotwell_outputs),
        Row("annotwell, rRNA profiles", ["{BIN}/annotwell", "--outdir", "out", "--force", "--notrna", "--nocrispr",
                                         "--notbl2asn", "--noanno", "--rrnaseek-dbdir", "rdb", "{IN:contigs.fa}"],
            {"contigs.fa": "contigs.fa", "rdb/bac.hmm": "rdb/bac.hmm"},
            # A profile file that is not a regular file is none: the kingdom's profiles are missing.
            [In("rdb/bac.hmm", "data", device="can't find bac HMM database", fifo="can't find bac HMM database"),
             In("contigs.fa")], annotwell_outputs),
        Row("annotwell, trusted profiles", ["{BIN}/annotwell", "--outdir", "out", "--force", "--norrna", "--notrna",
                                            "--nocrispr", "--notbl2asn", "--dbdir", "adb", "--hmms", "{IN:h/AMR.LIB}",
                                            "{IN:contigs.fa}"],
            {"contigs.fa": "amr_contigs.fa", "adb": "adb", "h/AMR.LIB": "plib/AMR.LIB",
             **{"h/AMR.LIB" + x: "plib/AMR.LIB" + x for x in (".p3f", ".p3i", ".p3m", ".p3p")}},
            # The profiles are searched in their pressed form; the file named only says where it is.
            [In("contigs.fa"), In("h/AMR.LIB", unread=True), In("h/AMR.LIB.p3m")], annotwell_outputs),
        Row("graphasm-bin, corrected reads",
            ["{BIN}/graphasm-bin", "out", "{IN:reads.fq}", "{IN:reads_2.fq}", "--corrected", "{IN:c1.fq}",
             "{IN:c2.fq}", "-k", "21", "-t", "2"],
            {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq", "c1.fq": "reads.fq", "c2.fq": "reads_2.fq"},
            [In(x, "fastq") for x in ("reads.fq", "reads_2.fq", "c1.fq", "c2.fq")],
            [Out("out/contigs.fasta"), Out("out/scaffolds.fasta")], env={"GRAPHASM_NUM_THREADS": "2"}),
        Row("readscrub, index filters",
            ["{BIN}/readscrub", "-A", "-i", "{IN:reads.fq}", "-o", "{OUT:out.fq}", "-j", "{OUT:r.json}", "-H",
             "{OUT:r.html}", "--filter-by-index1", "{IN:idx1.txt}", "--filter-by-index2", "{IN:idx2.txt}"],
            {"reads.fq": "reads.fq", "idx1.txt": "idx1.txt", "idx2.txt": "idx2.txt"},
            # A list of indexes cut short is still such a list.
            [In("reads.fq", "fastq"), In("idx1.txt", "text"), In("idx2.txt", "text")],
            [Out("out.fq", arg=True), Out("r.json", arg=True), Out("r.html", arg=True)]),
        Row("molbench scat, a folder read once", ["{BIN}/molbench", "scat", "-f", "-o", "{OUT:out.fq}", "dir"],
            {"dir/reads.fq": "reads.fq"},
            # The files are found by searching the folder. A stream of files that may still be
            # growing: each line of a damaged record is reported as discarded, naming the file.
            [In("dir/reads.fq", "fastq", found=True)], [Out("out.fq", arg=True)], accepts=BROKEN),
        Row("reportfold, report name", ["{BIN}/reportfold", "-q", "-n", "myrep", "analysis"], {"analysis": "analysis"},
            [In("analysis/reads_readlens/readlens_data.txt", found=True)],
            [Out("myrep.html"), Out("myrep_data/reportfold_readlens.txt"), Out("myrep_data/reportfold_data.json")],
            numbered=(("myrep_data", "myrep_data_1"), ("myrep.html", "myrep_1.html"))),
        Row("taxsorter-demodb, with the Klebsiella assembly",
            ["{BIN}/taxsorter-demodb", "--kaptive", "kaptive", "taxa", "1"],
            {"kaptive/" + KAPTIVE_GENOME: "kaptive/" + KAPTIVE_GENOME}, [In("kaptive/" + KAPTIVE_GENOME, "fasta")],
            [Out("taxa/" + x) for x in ("hash.tsd", "taxo.tsd", "opts.tsd", "tsd.set.sha256", "demo_R1.fastq",
                                        "demo_R2.fastq")]),
        Row("annotwell, prefix", ["{BIN}/annotwell", "--outdir", "out", "--force"] + annot +
            ["--prefix", "sample", "{IN:contigs.fa}"], {"contigs.fa": "contigs.fa"}, [In("contigs.fa", "fasta")],
            [Out("out/sample." + x) for x in ("fna", "gff", "faa", "ffn", "tsv", "txt", "fsa", "tbl")]),
        # Contamination removed from the mapping: the decontaminated map is read in place of the
        # k-mer index.
        Row("refhits, decontaminated", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb",
                                        "-deCon", "-1t1"],
            dict(db_files(refdb_decon), **{"reads.fq": "reads.fq"}), [In("reads.fq", "fastq")] +
            [In(x) for x in refdb_decon], [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz")]),
        # A database with its digest records, as the index command writes it: each file is checked
        # against its record and the record of the whole set before the run.
        Row("refhits, digested database", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb"],
            dict(db_files(refdb + [x + ".sha256" for x in refdb] + ["refdb.set.sha256"]), **{"reads.fq": "reads.fq"}),
            [In("reads.fq", "fastq")] + [In(x) for x in refdb] + [In(x + ".sha256", "data") for x in refdb] +
            [In("refdb.set.sha256", "data")],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz")]),
        Row("refhits, mapped index", ["{BIN}/refhits", "-i", "{IN:reads.fq}", "-o", "res", "-t_db", "refdb", "-mmap"],
            dict(db_files(refdb), **{"reads.fq": "reads.fq"}), [In("reads.fq", "fastq")] + [In(x) for x in refdb],
            [Out("res.res"), Out("res.aln"), Out("res.fsa"), Out("res.frag.gz")]),
        Row("readscrub, split", ["{BIN}/readscrub", "-A", "-i", "{IN:reads.fq}", "-o", "{OUT:out.fq}", "-j",
                                 "{OUT:r.json}", "-H", "{OUT:r.html}", "-s", "2", "-w", "1"], {"reads.fq": "reads.fq"},
            [In("reads.fq", "fastq")],
            # The parts are named from -o (only a run on the calling thread splits).
            [Out("0001.out.fq"), Out("0002.out.fq"), Out("r.json", arg=True), Out("r.html", arg=True)]),
    ]
    for source in ("reads.sam", "reads.bam"):
        stem = source[:-4] + "_readlens"
        rows.append(Row("readlens, " + source[-3:].upper(), ["{BIN}/readlens", "-q", "-o", "out", "{IN:%s}" % source],
                        {source: source, "out": None}, [In(source, "data")],
                        [Out("out/%s%s" % (stem, x), derived=True) for x in (".html", ".zip", "/readlens_data.txt",
                                                                             "/summary.txt")]))
    # The parts' names begin with a prefix of their own.
    for sub, args, source, parts in (
            ("split", ["-p", "2", "--by-part-prefix", "pp_"], "contigs.fa", ["pp_001.fa", "pp_002.fa"]),
            ("split", ["-s", "1", "--by-size-prefix", "ss_"], "contigs.fa", ["ss_001.fa", "ss_002.fa"]),
            ("split", ["-i", "--by-id-prefix", "ii_"], "contigs.fa", ["ii_c1.fa", "ii_c2.fa"]),
            # A region's part is named by the region and the letters found there.
            ("split", ["-r", "1:2", "--by-region-prefix", "rr_"], "contigs.fa", ["rr_1:2_GC.fa", "rr_1:2_GT.fa"]),
            ("split2", ["-p", "2", "--by-part-prefix", "pp_"], "reads.fq", ["pp_001.fq", "pp_002.fq"]),
            ("split2", ["-s", "100", "--by-size-prefix", "ss_"], "reads.fq", ["ss_001.fq", "ss_002.fq"]),
            ("split2", ["-l", "15000", "--by-length-prefix", "ll_"], "reads.fq", ["ll_001.fq", "ll_002.fq"])):
        rows.append(Row("molbench %s %s" % (sub, " ".join(args[:-1])), ["{BIN}/molbench", sub] + args +
                        ["-O", "parts", "{IN:%s}" % source], {source: source},
                        [In(source, "fasta" if source.endswith(".fa") else "fastq")],
                        [Out("parts/" + x) for x in parts], names_file=False))
    # The sequence toolkit's side files, and its subcommands that read sequences only. A table of
    # lines cut short is still such a table: only its NUL form is broken. So are a BED file (a line
    # of fewer than 3 columns is passed over), a GTF file (a line of other than 9 columns is passed
    # over), a region list (a region cut short is a region: "c1:1-10" of "c1:1-100") and a list of
    # sliding windows (a window's end cut short is a window).
    TEXT = {"kv.tsv": "text", "ids.txt": "text", "primers.tsv": "text", "regions.bed": "text", "genes.gtf": "text",
            "regions.txt": "text"}
    side = [("amplicon", ["-p", "{IN:primers.tsv}"], "contigs.fa", "primers.tsv"),
            ("replace", ["-p", "(.+)", "-r", "{kv}", "-k", "{IN:kv.tsv}"], "contigs.fa", "kv.tsv"),
            ("replace", ["-p", "c", "-r", "x", "--f-pattern-file", "{IN:ids.txt}"], "contigs.fa", "ids.txt"),
            ("subseq", ["--bed", "{IN:regions.bed}"], "contigs.fa", "regions.bed"),
            ("subseq", ["--gtf", "{IN:genes.gtf}"], "contigs.fa", "genes.gtf"),
            ("fa2fq", ["-f", "{IN:some.fa}"], "reads.fq", "some.fa"),
            ("fish", ["-f", "{IN:query.fa}", "-b", "{OUT:out.bam}"], "contigs.fa", "query.fa"),
            ("faidx", ["-l", "{IN:regions.txt}"], "contigs.fa", "regions.txt"),
            ("grep", ["-f", "{IN:ids.txt}"], "contigs.fa", "ids.txt"),
            ("locate", ["-f", "{IN:query.fa}"], "contigs.fa", "query.fa"),
            ("mutate", ["-p", "1:A", "-f", "{IN:ids.txt}"], "contigs.fa", "ids.txt"),
            ("rmdup", ["-s", "-d", "{OUT:dups.fa}", "-D", "{OUT:dups.txt}"], "contigs.fa", None),
            ("sample", ["-2", "-p", "0.5", "-s", "1"], "reads.fq", None),
            ("seq", ["-X", "{IN:list.txt}"], None, "list.txt")]
    for sub in (["translate"], ["sliding", "-W", "100", "-s", "50"], ["locate", "-p", "ACGTACGT"], ["shuffle"],
                ["duplicate", "-n", "2"], ["range", "-r", "1:1"], ["mutate", "-p", "1:A"], ["sum"], ["restart", "-i",
                                                                                                  "2"],
                ["sana"], ["sample", "-n", "10"], ["subseq", "-r", "1:5"], ["rename"], ["head-genome"], ["tab2fx"],
                ["common"], ["concat"], ["convert", "--from", "Illumina-1.8+"], ["watch"], ["merge-slides"]):
        source = {"tab2fx": "tab.txt", "head-genome": "described.fa", "sana": "reads.fq", "convert": "reads.fq",
                  "watch": "reads.fq", "merge-slides": "windows.txt"}.get(sub[0], "contigs.fa")
        side.append((sub[0], sub[1:], source, None))
    for sub, args, source, other in side:
        files, inputs, outputs, words = {}, [], [Out("out.txt", arg=True)], []
        if source:
            files[source] = source
            # A sum of many files passes over one it cannot read, with a warning naming it.
            inputs.append(In(source, {".fa": "fasta", ".fq": "fastq"}.get(source[-3:], "text"), skipped=sub == "sum"))
            words.append("{IN:%s}" % source)
            if sub in ("common", "concat", "rmdup"):  # two files
                files["copy.fa"] = source
                inputs.append(In("copy.fa", "fasta"))
                words.append("{IN:copy.fa}")
        if other:
            files[other] = {"list.txt": "contigs_list.txt"}.get(other, other)
            # An empty pattern, region or file list is no broken one: a warning, and the run goes on
            # with no pattern, no region or the inputs of its command line.
            inputs.append(In(other, "fasta" if other.endswith(".fa") else TEXT.get(other, "data")))
            if other == "list.txt":
                files["contigs.fa"] = "contigs.fa"
                inputs.append(In("contigs.fa", "fasta"))
        outputs += [Out(a[5:-1], arg=True) for a in args if a.startswith("{OUT:")]
        if sub in ("subseq", "faidx"):
            # The index made beside the sequences, read instead when it is there (subseq makes it
            # for a region too, though it then streams the file).
            outputs.append(Out("contigs.fa.molbench.fai" if sub == "subseq" else "contigs.fa.fai", derived=True,
                               read_when_present=True, layout=True))
        accepts = {
            # A FASTA file without a line feed is indexed as one nameless record, with a warning
            # (the regions then name no record: a warning each).
            ("faidx", "regions.txt"): ("NUL bytes",),
            # Damaged records are its work: each of their lines is reported as discarded.
            ("sana", None): BROKEN[:2],
            # Its aligner takes the four bases only and refuses an N ("illegal letter"); no stage of
            # the chain runs it.
            ("fish", "query.fa"): (N_CONTIG,)}.get((sub, other), ())
        rows.append(Row(("molbench %s %s" % (sub, " ".join(a for a in args if not a.startswith("{")))).strip(),
                        ["{BIN}/molbench",
                        sub] + args + ["-o", "{OUT:out.txt}"] + words, files, inputs, outputs, names_file=False,
                        accepts=accepts))
    rows.append(Row("molbench split2, paired", ["{BIN}/molbench", "split2", "-1", "{IN:reads.fq}", "-2",
                                                "{IN:reads_2.fq}", "-O", "sd", "-p", "2"],
                    {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"},
                    [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")],
                    [Out("sd/%s.part_00%d.fq" % (r, n), derived=True) for r in ("reads", "reads_2") for n in (1, 2)],
                    names_file=False))
    rows.append(Row("molbench split2, one file", ["{BIN}/molbench", "split2", "-O", "sd", "-p", "2", "{IN:reads.fq}"],
                    {"reads.fq": "reads.fq"}, [In("reads.fq", "fastq")],
                    [Out("sd/reads.part_00%d.fq" % n, derived=True) for n in (1, 2)], names_file=False))
    rows.append(Row("molbench rename -m", ["{BIN}/molbench", "rename", "-m", "-O", "rd", "{IN:contigs.fa}",
                                           "{IN:copy.fa}"], {"contigs.fa": "contigs.fa", "copy.fa": "contigs.fa"},
                    [In("contigs.fa", "fasta"), In("copy.fa", "fasta")],
                    [Out("rd/contigs.fa", derived=True), Out("rd/copy.fa", derived=True)], names_file=False))
    rows.append(Row("molbench pair", ["{BIN}/molbench", "pair", "-1", "{IN:reads.fq}", "-2", "{IN:reads_2.fq}", "-O",
                                      "pr"], {"reads.fq": "reads.fq", "reads_2.fq": "reads_2.fq"},
                    [In("reads.fq", "fastq"), In("reads_2.fq", "fastq")],
                    [Out("pr/reads.fq", derived=True), Out("pr/reads_2.fq", derived=True)], names_file=False))
    # Forced, the toolkit empties its output folder before it writes the parts or the files there.
    for sub, args, sources, outputs in (
            ("rename", ["-m"], ["contigs.fa", "copy.fa"], ["contigs.fa", "copy.fa"]),
            ("pair", [], ["reads.fq", "reads_2.fq"], ["reads.fq", "reads_2.fq"]),
            ("split", ["-p", "2"], ["contigs.fa"], ["contigs.part_001.fa", "contigs.part_002.fa"]),
            ("split2", ["-p", "2"], ["reads.fq"], ["reads.part_001.fq", "reads.part_002.fq"])):
        named = ["-1", "{IN:reads.fq}", "-2", "{IN:reads_2.fq}"] if sub == "pair" else ["{IN:%s}" % x for x in sources]
        rows.append(Row("molbench %s, forced" % " ".join([sub] + args), ["{BIN}/molbench", sub] + args +
                        ["-f", "-O", "od"] + named,
                        {x: {"copy.fa": "contigs.fa"}.get(x, x) for x in sources},
                        [In(x, "fasta" if x.endswith(".fa") else "fastq") for x in sources],
                        [Out("od/" + x, derived=True) for x in outputs], names_file=False, emptied=("od", "od")))
    rows.append(Row("molbench genautocomplete", ["{BIN}/molbench", "genautocomplete", "--file", "{OUT:complete.sh}"],
                    {}, [], [Out("complete.sh", arg=True)]))
    return rows


def cases_of(row):
    """The cases of a row: (kind, output, input, way)."""
    out = [("plain", None, None, None), ("names", None, None, None), ("outside", None, None, None)]
    in_argv = lambda i: any("{IN:%s}" % i.path in a for a in row.argv)
    for o in row.outputs:
        for i in row.inputs:
            for way in ("name", "spelling", "hard link", "symbolic link"):
                if way in ("name", "spelling") and not (o.arg or (in_argv(i) and not (o.derived and i is row.inputs[0]))):
                    continue
                out.append(("over", o, i, way))
    for i in row.inputs:
        out += [("device", None, i, None), ("FIFO", None, i, None)]
        kinds = {"fastq": BROKEN, "fasta": BROKEN[2:], "data": BROKEN_DATA, "text": BROKEN_DATA[1:]}.get(i.kind, ())
        for b in kinds + (("empty",) if i.empty else ()):
            if b not in row.accepts:
                out.append(("broken", None, i, b))
                out.append(("kept", None, i, b))
        if i.kind in ("fasta", "fastq"):
            out.append(("CR", None, i, OLD_MAC))
            out.append(("CR inside", None, i, CR_INSIDE))
            out.append(("CR inside", None, i, CR_INSIDE_CRLF))
            out.append(("joined", None, i, JOINED))
            out.append(("joined", None, i, JOINED_LINES))
        if i.lines:
            out += [("ends", None, i, way) for way in TEXT_ENDS]
        if i.kind == "fasta" and N_CONTIG not in row.accepts:
            out.append(("N", None, i, N_CONTIG))
        # (Outputs named from an input would take its ".gz": the row's outputs would be others.)
        if (i.kind in ("fasta", "fastq") and in_argv(i) and row.name.split(",")[0] not in NO_GZIP
                and not any(o.derived for o in row.outputs)):
            out += [("gzip end", None, i, way) for way in GZIP_END]
        out += [("damaged", None, i, name) for name, _, _ in DAMAGED.get((row.name, i.path), ())]
        fmt = header_format(i)
        if fmt:
            out += [("header", None, i, field) for field in HEADERS[fmt]]
        if row.emptied and (in_argv(i) or i.path.split("/")[0] in row.argv):
            out += [("folder", None, i, way) for way in FOLDER_WAYS]
    return out


def describe(kind, o, i, way):
    if kind == "plain":
        return "plain run"
    if kind == "names":
        return ("every name made beside the outputs made exclusively and written through the descriptor that made it"
                " (the plain run traced)")
    if kind == "outside":
        return "every file made in the case's folder or the temporary folder it was given (the plain run traced)"
    if kind == "over":
        return "output %s as input %s, %s" % (o.path, i.path, way)
    if kind == "broken":
        return "input %s of %s" % (i.path, way)
    if kind == "kept":
        return "input %s of %s, every output there before kept" % (i.path, way)
    if kind in ("CR", "CR inside", "joined", "ends", "N", "gzip end"):
        return "input %s with %s" % (i.path, way)
    if kind == "header":
        return "input %s with its %s changed" % (i.path, way)
    if kind == "damaged":
        return "input %s with %s" % (i.path, way)
    if kind == "folder":
        return "input %s inside the folder the run empties, %s" % (i.path, way)
    return "input %s a %s" % (i.path, kind)


timings = []  # (seconds, case) of every case run


def joined_lines(data):
    """The other joined form of a sequence file (see JOINED_LINES): a FASTA file's first header and
    its first sequence lines (up to 30, a single one cut in two) ended in lone CRs, the line after
    them in an LF; a FASTQ file's first header line given two lone CRs."""
    if data.startswith(b"@"):
        end = data.find(b"\n")
        return data[:end] + b" x\ry\rz" + data[end:]
    lines = data.split(b"\n")
    sequence = 1
    while sequence < len(lines) and lines[sequence] and not lines[sequence].startswith(b">"):
        sequence += 1
    sequence -= 1  # the first record's sequence lines
    if sequence < 2:
        # One line: cut in two, so that two of its line ends are lone CRs, the header's and its first half's.
        half = len(lines[1]) // 2
        lines[1:2] = [lines[1][:half], lines[1][half:]]
        sequence = 2
    joined = min(30, sequence - 1) + 1  # the header and the sequence lines ended in lone CRs
    return b"\r".join(lines[:joined]) + b"\r" + b"\n".join(lines[joined:])


def cut_inside_a_line(data):
    """Where a file is cut short: at half its size, moved off a line's start or end, so that the
    cut leaves a line part way (a table of equal lines cut at half would end on a whole line, and
    be a valid shorter table)."""
    at = len(data) // 2
    start = data.rfind(b"\n", 0, at) + 1
    end = data.find(b"\n", at)
    end = len(data) if end < 0 else end
    if end - start >= 2:
        at = min(max(at, start + 1), end - 1)
    return at


def lay_out(row, fixtures, work, own=(), linked=True):
    """The row's files laid out in a case's folder, and the substitution of its command line's
    marks ({IN:path} and {OUT:path} by the path). A file that neither the run nor the case writes
    is a hard link to the shared fixture (some 13,000 cases copying the fixtures they use took 20
    GB of the temporary folder). Copied are the row's outputs (a database updated where it lies),
    the paths of `own` (an input the case changes, or one it names as an output) and, `linked`
    false, every file (for a run stopped half way through its writes). A run that writes into a
    shared fixture all the same is found by the check of the fixtures at the end of the run."""
    os.makedirs(work)
    written = {o.path.rstrip("/") for o in row.outputs} | {p.rstrip("/") for p in own}
    copied = lambda dest: not linked or any(dest == w or dest.startswith(w + "/") for w in written)

    def place(src, target):
        if copied(os.path.relpath(target, work)):
            shutil.copy(src, target)
        else:
            os.link(src, target)

    for dest, src in row.files.items():
        target = os.path.join(work, dest)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if src is None:
            os.makedirs(target, exist_ok=True)
        elif os.path.isdir(os.path.join(fixtures, src)):
            shutil.copytree(os.path.join(fixtures, src), target, symlinks=True, copy_function=place)
        else:
            place(os.path.join(fixtures, src), target)
    subst = {}
    for a in row.argv:
        for mark in ("{IN:", "{OUT:"):
            at = a.find(mark)
            if at >= 0:
                key = a[at:a.index("}", at) + 1]
                subst[key] = key[len(mark):-1]
    return subst


def command(row, bin_dir, fixtures, subst, words=None):
    """The row's command line and environment, its marks replaced (`words`: whole words replaced)."""
    argv = []
    for a in row.argv:
        a = (words or {}).get(a, a).replace("{BIN}", bin_dir).replace("{FX}", fixtures)
        for key, value in subst.items():
            a = a.replace(key, value)
        argv.append(a)
    env = dict(row.env or {})
    if env.get("GRAPHASM_BIN") == "":
        env["GRAPHASM_BIN"] = os.path.join(bin_dir, "graphasm-bin")
    return argv, env


# (and a report's "2027-01-02, 23:37": a run a minute later is the same run)
TIMES = re.compile(rb"\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(\.\d+)?Z?|\d{4}-\d\d-\d\d, \d\d:\d\d\b|\b\d\d:\d\d:\d\d\b")
# Every text TIMES matches holds two digits, a colon and two digits, its first colon 2, 13 or 14
# bytes after its start. Each such colon is found, also where two share digits ("12:34:56").
_CLOCK = re.compile(rb"\d\d:(?=\d\d)")


def mask_times(data):
    """TIMES.sub(b"<time>", data), tried only where a clock's digits are: the pattern has no
    first byte the engine can look for, and tried at every byte of a run's outputs it was most of
    the table's own time."""
    parts, pos = [], 0
    for clock in _CLOCK.finditer(data):
        colon = clock.start() + 2
        if colon < pos:
            continue
        for start in (colon - 14, colon - 13, colon - 2):
            m = TIMES.match(data, start) if start >= pos else None
            if m:
                parts += [data[pos:m.start()], b"<time>"]
                pos = m.end()
                break
    return b"".join(parts) + data[pos:] if parts else data


def result_digest(data, name="", given=b""):
    """The digest of what a result says: a gzip or zip file by its content (not the time stored in
    it), the times of day in a text masked (and `given`, words added to the run's command line)."""
    try:
        if name.endswith(".gz"):
            data = gzip.decompress(data)
        elif name.endswith(".zip"):
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                data = b"".join(n.encode() + b"\0" + z.read(n) for n in sorted(z.namelist()))
    except (OSError, EOFError, zipfile.BadZipFile, zlib.error):
        pass
    if given:
        data = data.replace(given, b"")
    return hashlib.sha256(mask_times(data)).hexdigest()


def digest_in(folder, p):
    """The result digest of file p of a run folder, or None when there is none."""
    try:
        with open(os.path.join(folder, p), "rb") as f:
            return result_digest(f.read(), p)
    except OSError:
        return None


# A duration a program prints ("Total time used for DB indexing: 0.02 s."): two runs of one result
# seldom take the same time, and two alike by chance must not make it a result to compare.
DURATIONS = re.compile(rb"\b\d+(\.\d+)? s\b")


def said_digest(text, given=b""):
    """The digest of what a run printed, its durations masked as well as its times of day."""
    return result_digest(DURATIONS.sub(b"<duration>", text.encode()), given=given)


def output_digest(path, given=b""):
    try:
        with open(path, "rb") as f:
            return result_digest(f.read(), path, given)
    except OSError:
        return None


# The names a run makes, seen by tracing it: the calls that make, move, remove or lock a name, and
# those that tell the folder a relative name is read from (each process's working folder, which a
# child takes from its parent). Strings are printed as hexadecimal bytes (-xx), so that no name can
# break a line's form, and each descriptor with the path it holds (-y). Only these calls stop the
# run (--seccomp-bpf), which keeps a traced run about as fast as an untraced one.
TRACED_CALLS = ("open", "openat", "openat2", "creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "link",
                "linkat", "symlink", "symlinkat", "unlink", "unlinkat", "rmdir", "flock", "chdir", "fchdir", "clone",
                "clone3", "fork", "vfork")
TRACER = ["strace", "-f", "-qqq", "-xx", "-y", "--seccomp-bpf", "-e", "trace=" + ",".join(TRACED_CALLS)]
_CALL = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+)")
_UNFINISHED = re.compile(r"^(\d+) +(\w+)\((.*) <unfinished \.\.\.>$")
_RESUMED = re.compile(r"^(\d+) +<\.\.\. (\w+) resumed>(.*)$")
_STRING = re.compile(r'^"((?:\\x[0-9a-f]{2})*)"$')
_DESCRIPTOR = re.compile(r"^(?:AT_FDCWD|-?\d+)(?:<((?:\\x[0-9a-f]{2})*)>)?$")
# Where a file is opened that is no name of a folder (a device, a process's own descriptors).
NOT_FOLDERS = ("/dev/", "/proc/")


def _hex_text(hexed):
    return os.fsdecode(bytes.fromhex(hexed.replace("\\x", "")))


class Traced:
    """A traced run: the program's process id, and the calls that succeeded in the order they
    ended, as ("made", path, flags) for a file opened with O_CREAT, ("opened", path, flags) for one
    opened without it (an existing file read or written), ("unnamed", folder, flags) for
    one opened with O_TMPFILE (a file of no name, made in that folder), ("folder", path), ("moved",
    old, new), ("linked", path), ("removed", path) and ("locked", path); each path absolute (a
    relative one read from its folder's descriptor or the caller's working folder), not resolved
    through links."""

    def __init__(self, trace_file, cwd):
        self.pid, self.calls = None, []
        cwds, pending = {}, {}
        with open(trace_file, errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                m = _UNFINISHED.match(line)
                if m:
                    pending[m.group(1)] = m.group(2), m.group(3)
                    continue
                m = _RESUMED.match(line)
                if m:
                    call, head = pending.pop(m.group(1), (m.group(2), ""))
                    line = "%s %s(%s%s" % (m.group(1), call, head, m.group(3))
                m = _CALL.match(line)
                if m:
                    self._call(int(m.group(1)), m.group(2), m.group(3).split(", "), int(m.group(4)), cwds, cwd)

    def _call(self, pid, call, args, result, cwds, cwd):
        if self.pid is None:
            self.pid = pid
        here = cwds.setdefault(pid, cwd)

        def folder(k):
            m = _DESCRIPTOR.match(args[k])
            if not m or m.group(1) is None:
                return here
            path = _hex_text(m.group(1))
            if args[k].startswith("AT_FDCWD"):
                cwds[pid] = path
            return path

        def name(k, base=None):
            m = _STRING.match(args[k]) if k < len(args) else None
            return os.path.normpath(os.path.join(here if base is None else base, _hex_text(m.group(1)))) if m else None

        if call in ("clone", "clone3", "fork", "vfork"):
            if result > 0:
                cwds[result] = here
            return
        if result < 0:
            return
        # (the name's argument, its folder's, the flags'); openat2's flags lead its structure.
        made = {"open": (0, None, 1), "openat": (1, 0, 2), "openat2": (1, 0, 2), "creat": (0, None, None)}.get(call)
        if made:
            at, base, flags = made
            flags = args[flags] if flags is not None else "O_WRONLY|O_CREAT|O_TRUNC"
            if "O_CREAT" in flags:
                self.calls.append(("made", name(at, None if base is None else folder(base)), flags))
            elif "O_TMPFILE" in flags:
                self.calls.append(("unnamed", name(at, None if base is None else folder(base)), flags))
            else:
                self.calls.append(("opened", name(at, None if base is None else folder(base)), flags))
        elif call in ("mkdir", "mkdirat"):
            self.calls.append(("folder", name(0) if call == "mkdir" else name(1, folder(0))))
        elif call == "rename":
            self.calls.append(("moved", name(0), name(1)))
        elif call in ("renameat", "renameat2"):
            self.calls.append(("moved", name(1, folder(0)), name(3, folder(2))))
        elif call in ("link", "symlink"):
            self.calls.append(("linked", name(1)))
        elif call == "linkat":
            self.calls.append(("linked", name(3, folder(2))))
        elif call == "symlinkat":
            self.calls.append(("linked", name(2, folder(1))))
        elif call in ("unlink", "rmdir"):
            self.calls.append(("removed", name(0)))
        elif call == "unlinkat":
            self.calls.append(("removed", name(1, folder(0))))
        elif call == "flock":
            self.calls.append(("locked", folder(0)))
        elif call == "chdir":
            cwds[pid] = name(0)
        elif call == "fchdir":
            cwds[pid] = folder(0)


class Made:
    """A name a traced run made: `path`, `kind` ("file", "folder" or "link"), the flags a file
    was opened with, `inside`: the folders the run had made that held it then, `locked`: a file
    the run then locked (flock)."""

    def __init__(self, path, kind, flags, inside):
        self.path, self.kind, self.flags, self.inside, self.locked = path, kind, flags, inside, False


class RunNames:
    """What one traced run of a row made (Made, in order), and the names it moved a file to (as an
    output is written: under a temporary name, renamed at the end). `existing`: the paths there
    before the run (the row's files), which a run opening them for writing does not make. A name
    the run made and still holds (neither removed nor moved away since) is its own: opened again,
    with O_CREAT or not, it is not made anew (no one else can have put anything there meanwhile)."""

    def __init__(self, traced, work, tmp, existing):
        self.work, self.tmp, self.pid = work, tmp, traced.pid
        # Every call, for where the run made its files (made_outside).
        self.calls = traced.calls
        self.made, self.moved_to = [], set()
        # The paths there before the run (the row's files), and the files the run made or moved a
        # file to that it still held at its end (`left`).
        self.before = set(existing)
        own, existing, made_at = {}, set(existing), {}
        under = lambda prefix, paths: [p for p in paths if p == prefix or p.startswith(prefix + "/")]
        for call in traced.calls:
            kind, path = call[0], call[1]
            if path is None or (kind == "moved" and call[2] is None):
                continue
            if kind in ("made", "folder", "linked"):
                if kind == "made" and (path in own or path in existing):
                    continue
                inside = [f for f, k in own.items() if k == "folder" and path.startswith(f + "/")]
                m = Made(path, {"made": "file", "folder": "folder", "linked": "link"}[kind],
                         call[2] if kind == "made" else None, inside)
                self.made.append(m)
                own[path] = "folder" if kind == "folder" else "file"
                made_at[path] = m
            elif kind == "moved":
                new = call[2]
                for p in under(new, list(own)):
                    del own[p]
                existing -= set(under(new, existing))
                for p in under(path, list(own)):
                    own[new + p[len(path):]] = own.pop(p)
                for p in under(path, list(existing)):
                    existing.discard(p)
                    existing.add(new + p[len(path):])
                self.moved_to.add(new)
            elif kind == "removed":
                for p in under(path, list(own)):
                    del own[p]
                existing -= set(under(path, existing))
            elif kind == "locked" and path in own and path in made_at:
                made_at[path].locked = True
        locked = {m.path for m in self.made if m.locked}
        self.left = {p for p, k in own.items() if k == "file" and p not in locked}

    def template(self, path):
        """A path as the table writes it: relative to the case's folder, "{TMP}/..." below the
        run's temporary folder, the program's process id as {PID}."""
        if path.startswith(self.tmp + "/"):
            t = "{TMP}" + path[len(self.tmp):]
        elif path.startswith(self.work + "/"):
            t = path[len(self.work) + 1:]
        else:
            t = path
        return re.sub(r"(?<!\d)%d(?!\d)" % self.pid, "{PID}", t) if self.pid else t

    def templates(self):
        return {self.template(m.path) for m in self.made}


def own_folder(run, others, folder):
    """Whether a folder the run made is its own alone: made at a name no one could hold before the
    run (random, not made by another run, or the process id's), so that all it holds is new, as its
    making checked. A folder at a name known before the run (the same in another run) may be an
    earlier run's, holding what that run left (a file, a link to a file outside)."""
    t = run.template(folder)
    return "{PID}" in t or t not in others


def made_without_exclusion(run, other, outputs):
    """The files a run made at a name not among the outputs, without O_EXCL, outside a folder of its
    own: (name, flags). Opened with O_CREAT alone, a name follows a link planted there and writes
    into a file another run or user left there. A lock (opened with O_NOFOLLOW, not truncated, then
    locked) is opened so on purpose: the runs that share a folder must all open the same file,
    whoever made it; a link there is refused and nothing is written into it."""
    others = other.templates()
    found = []
    for m in run.made:
        if m.kind != "file" or "O_EXCL" in m.flags or m.path in outputs or m.path.startswith(NOT_FOLDERS):
            continue
        if m.locked and "O_NOFOLLOW" in m.flags and "O_TRUNC" not in m.flags:
            continue
        if not any(own_folder(run, others, f) for f in m.inside):
            found.append((run.template(m.path), m.flags))
    return found


WRITING = ("O_WRONLY", "O_RDWR", "O_TRUNC", "O_APPEND")


def reopened_by_name(run):
    """The files a run made exclusively (O_EXCL) and opened again by name for writing while it held
    them (before it moved or removed them): (name, the flags it made them with, those it opened them
    with again). A link put at the name meanwhile would take what the run writes there, and the
    rename at the end would publish the link: a file made exclusively is written through the
    descriptor that made it. Opened again for a lock (read and write, neither truncated nor appended
    to, then locked: a database's switch locks its incoming file so), it is written nothing."""
    held, found = {}, []
    calls = run.calls
    for at, call in enumerate(calls):
        kind, path = call[0], call[1]
        if path is None or path.startswith(NOT_FOLDERS):
            continue
        if kind == "made" and "O_EXCL" in call[2] and path not in held:
            held[path] = call[2]
        elif kind in ("made", "opened") and path in held:
            flags = call[2]
            if not any(f in flags.split("|") for f in WRITING):
                continue
            locked = "O_RDWR" in flags and not any(f in flags for f in ("O_TRUNC", "O_APPEND", "O_CREAT")) and any(
                c[0] == "locked" and c[1] == path for c in calls[at + 1:])
            if not locked:
                found.append((run.template(path), held[path], flags))
        elif kind == "moved":
            held.pop(path, None)
            held.pop(call[2], None)
        elif kind == "removed":
            held.pop(path, None)
    return found


def names_to_plant(run, other, outputs):
    """The names a run made that another run makes again, beside its outputs: not one of them, nor
    a folder that holds one or a file written as outputs are (by a rename at the end), nor a name
    inside a folder of the run's own (whose own name is planted when it is known before the run:
    the process id's). Inside a folder the run made at a name known before it, holding none of the
    row's outputs, the first name made stands for the others (made by the same hands; each is still
    checked to be made exclusively)."""
    others = other.templates()
    kept = set(outputs) | run.moved_to
    holds = lambda f, paths: any(p.startswith(f + "/") for p in paths)
    holds_output = lambda f: holds(f, kept)
    stand_ins = {m.path: False for m in run.made
                 if m.kind == "folder" and not own_folder(run, others, m.path) and not holds(m.path, outputs)}
    names = []
    for m in run.made:
        t = run.template(m.path)
        if t not in others or t.startswith("/") or m.path in outputs or t in names:
            continue
        if any(own_folder(run, others, f) for f in m.inside):
            continue
        if m.kind == "folder" and holds_output(m.path):
            continue
        parent = os.path.dirname(m.path)
        if parent in stand_ins:
            if stand_ins[parent]:
                continue
            stand_ins[parent] = True
        names.append(t)
    return names


def names_left(run, other, named):
    """The files a run leaves in its case's folder (its outputs, logs, side files: the names found
    by its trace) that the other run leaves too, but those the command line names (`named`, where a
    link is the user's and is followed), those there before the run (its inputs), and its locks (a
    link there is refused on purpose). Whatever is at one of these names before a run is replaced,
    never written through."""
    others = {other.template(p) for p in other.left}
    names = []
    for p in sorted(run.left):
        t = run.template(p)
        if t in others and not t.startswith(("/", "{TMP}")) and "{PID}" not in t and p not in named and \
                p not in run.before and t not in names:
            names.append(t)
    return names


def named_by_command(row, work):
    """The outputs the row's command line names itself (as {OUT:path}, a word of its own, or an
    option's value after "="), as paths of the case's folder."""
    words = {re.sub(r"^\{OUT:(.*)\}$", r"\1", a).split("=", 1)[-1] for a in row.argv}
    return {os.path.join(work, o.path) for o in row.outputs if o.arg or o.path in words}


def paths_under(folder):
    """Every path below a folder (links not followed)."""
    return {os.path.join(base, n) for base, dirs, names in os.walk(folder) for n in dirs + names}


class Twins:
    """What a row's plain run writes, for the cases whose run must give the same result: each row
    run twice, in two folders, and only the outputs that both runs wrote alike are compared (a
    report holding its folder's path or a duration is not). The standard output is the result of
    a row that writes no file, and compared then only. Both runs are traced (each with a temporary
    folder of its own, given as TMPDIR and to the row's own temporary-folder option where it has
    one), for the names they make beside the outputs (`names`: the two RunNames, or why there are
    none) and for where they make files (made_outside)."""

    def __init__(self, bin_dir, fixtures, scratch, outputs, temp_option=lambda row: None):
        self.bin_dir, self.fixtures, self.scratch = bin_dir, fixtures, scratch
        # The outputs of each program, whichever of its rows names them.
        self.outputs = outputs
        # The row's temporary-folder option (read from its help), or None.
        self.temp_option = temp_option
        self.lock = threading.Lock()
        self.rows = {}

    def _entry(self, row):
        with self.lock:
            entry = self.rows.setdefault(id(row), [threading.Lock(), None, len(self.rows)])
        with entry[0]:
            if entry[1] is None:
                entry[1] = self._runs(row, entry[2])
            return entry[1]

    def of(self, row):
        return self._entry(row)[0]

    def names(self, row):
        return self._entry(row)[1]

    def outputs_in(self, row, work):
        return {os.path.join(work, p) for p in self.outputs.get(row.argv[0], ())}

    def _runs(self, row, k):
        seen, traced = [], []
        for twin in "ab":
            # The temporary folder beside the case's folder, so that the row's temporary-folder
            # option names it alike in both runs; that option's words are left out of what the
            # results are compared by (a run's command line written into a report).
            work, tmp = os.path.join(self.scratch, "%04d%s" % (k, twin), "case"), os.path.join(
                self.scratch, "%04d%s" % (k, twin), "tmp")
            trace = work + ".trace"
            subst = lay_out(row, self.fixtures, work)
            before = paths_under(work)
            os.makedirs(tmp)
            argv, env = command(row, self.bin_dir, self.fixtures, subst)
            option, given = self.temp_option(row), b""
            if option and option not in argv:
                argv += [option, "../tmp/"]
                given = (" %s ../tmp/" % option).encode()
            r = run(TRACER + ["-o", trace, "--"] + argv, work, dict(env, TMPDIR=tmp))
            if r is None or r[0] != 0:
                return {}, "the traced plain run %s: %s\n%s" % (
                    "still running after %d s" % LIMIT if r is None else "ended with status %d" % r[0],
                    " ".join(argv), "" if r is None else r[1][-1500:])
            found = {x.path: output_digest(os.path.join(work, x.path), given) for x in row.outputs}
            if not row.outputs:
                found["standard output"] = said_digest(r[1], given)
            seen.append(found)
            traced.append(RunNames(Traced(trace, work), work, tmp, before))
        return {p: d for p, d in seen[0].items() if d is not None and seen[1].get(p) == d}, traced


# A run that makes names in every way the check tells apart, and what the check must find there: a
# change in the tracer's output that the reading above missed would otherwise pass every row.
TRACER_PROBE = r"""
import fcntl, os, secrets, tempfile
open("made.txt", "w").close()
os.close(os.open("excl.txt", os.O_WRONLY | os.O_CREAT | os.O_EXCL))
open("excl.txt", "w").close()
open(os.path.join(tempfile.mkdtemp(), "scratch"), "w").close()
os.mkdir("fixed")
open("fixed/inner", "w").close()
random = "r" + secrets.token_hex(8)
os.chdir("fixed")
os.mkdir(random)
os.chdir("..")
open("fixed/%s/x" % random, "w").close()
os.mkdir("fixed/second")
fcntl.flock(os.open(".probe.lock", os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW), fcntl.LOCK_EX)
open("out.txt", "w").close()
open("result.txt.part", "w").close()
os.rename("result.txt.part", "result.txt")
"""
PROBE_OUTPUTS = ("out.txt", "result.txt")
# Made without O_EXCL outside a folder of the run's own: a file at a name known before the run, one
# inside a folder made at such a name, a temporary later renamed onto an output.
PROBE_FLAGGED = ["fixed/inner", "made.txt", "result.txt.part"]
# The names to plant there: the random folder's are not, and the known folder's first name stands
# for the others.
PROBE_PLANTED = ["made.txt", "excl.txt", "fixed", "fixed/inner", ".probe.lock", "result.txt.part"]
# The files it leaves, but its lock and the random folder's: what a link planted before the run
# must not be written through ("out.txt" named on its command line, as a row's "-o out.txt").
PROBE_NAMED = ("out.txt",)
PROBE_LEFT = ["excl.txt", "fixed/inner", "made.txt", "result.txt"]
# Made exclusively, closed and opened again by name for writing.
PROBE_REOPENED = ["excl.txt"]


def tracer_problems(scratch):
    """What the check gets wrong on TRACER_PROBE, run twice as a row's plain run is."""
    runs = []
    for twin in "ab":
        work = os.path.join(scratch, "probe " + twin)
        os.makedirs(work + ".tmp")
        os.makedirs(work)
        r = run(TRACER + ["-o", work + ".trace", "--", sys.executable, "-B", "-c", TRACER_PROBE], work,
                {"TMPDIR": work + ".tmp"})
        if r is None or r[0] != 0:
            return ["the tracer's probe did not run: %s" % ("no end" if r is None else r[1][-1500:])]
        runs.append(RunNames(Traced(work + ".trace", work), work, work + ".tmp", set()))
    outputs = {os.path.join(runs[0].work, x) for x in PROBE_OUTPUTS}
    flagged = sorted(name for name, _ in made_without_exclusion(runs[0], runs[1], outputs))
    planted = names_to_plant(runs[0], runs[1], outputs)
    left = names_left(runs[0], runs[1], {os.path.join(runs[0].work, x) for x in PROBE_NAMED})
    reopened = sorted(name for name, _, _ in reopened_by_name(runs[0]))
    return ([] if reopened == PROBE_REOPENED else ["the tracer's probe: opened again by name %s, not %s" % (
        reopened, PROBE_REOPENED)]) + ([] if flagged == PROBE_FLAGGED else ["the tracer's probe: made without O_EXCL %s, not %s" % (
        flagged, PROBE_FLAGGED)]) + ([] if planted == PROBE_PLANTED else [
            "the tracer's probe: names to plant %s, not %s" % (planted, PROBE_PLANTED)]) + (
                [] if left == PROBE_LEFT else ["the tracer's probe: names left %s, not %s" % (left, PROBE_LEFT)])


def run_names(twins, row, what):
    """A row's plain run, traced twice: every file it makes beside its outputs is made with O_EXCL
    (or inside a folder of its own)."""
    traced = twins.names(row)
    if isinstance(traced, str):
        return False, what, traced
    found, reopened = [], []
    for one, other in (traced, traced[::-1]):
        for name, flags in made_without_exclusion(one, other, twins.outputs_in(row, one.work)):
            if name not in [n for n, _ in found]:
                found.append((name, flags))
        for x in reopened_by_name(one):
            if x[0] not in [n for n, _, _ in reopened]:
                reopened.append(x)
    return not found and not reopened, what, "\n".join(
        ["made without O_EXCL, outside a folder of the run's own: %s (%s)" % x for x in found] +
        ["made exclusively, then opened again by name for writing: %s (%s, then %s)" % x for x in reopened])


# Where a run makes its files: in the case's folder (its working folder, which holds the outputs)
# and the temporary folder it was given, as TMPDIR and to the row's own temporary-folder option
# (an option of its help named "-tmp", "--tmpdir"... or told as a folder of temporary files).
# Anything made elsewhere (the system's temporary folder, a fixed path) is outside what the caller
# gave the run: beside another user's files, on a volume no one counted for the run.
TEMP_OPTION_NAME = re.compile(r"^-{1,2}(tmp|temp)([-_]?dir)?$", re.I)
TEMP_OPTION_WORDS = re.compile(r"\b(folder|directory)\b.*\btemporary\b|\btemporary (folder|directory)\b", re.I)
MADE_KINDS = {"made": "a file", "unnamed": "an unnamed file", "folder": "a folder", "linked": "a link",
              "moved": "a file moved there"}


def temp_folder_options(interfaces):
    """(program, subcommand) -> the option by which its help names the folder of its temporary
    files."""
    found = {}
    for program, subs in interfaces.items():
        shared = subs.get(None, ([], []))[0]
        for sub, (options, _) in subs.items():
            if sub is None:
                continue
            for o in options + shared:
                if o.value and (any(TEMP_OPTION_NAME.match(n) for n in o.names) or TEMP_OPTION_WORDS.search(o.desc)):
                    found[(program, sub)] = o.label
                    break
    return found


def scratch_options(interfaces):
    """The options by which the helps name a folder of the run's own temporary files, as NO_FILE
    entries: such a folder is no input or output of the run (the traced runs are given one)."""
    return {(program, sub or "", option): SCRATCH for (program, sub), option in temp_folder_options(interfaces).items()}


def made_outside(run):
    """What a traced run made outside the case's folder and its temporary folder: {(name, what,
    flags): how many times}, in the order first made, each name as the table writes it ({PID} for
    the program's process id)."""
    inside = lambda p: p.startswith(NOT_FOLDERS) or any(p == f or p.startswith(f + "/") for f in (run.work, run.tmp))
    found = {}
    for call in run.calls:
        kind = call[0]
        path = call[2] if kind == "moved" else call[1]
        if kind in MADE_KINDS and path and not inside(path):
            x = (run.template(path), MADE_KINDS[kind], call[2] if kind in ("made", "unnamed") else "")
            found[x] = found.get(x, 0) + 1
    return found


def run_outside(twins, row, what):
    """A row's plain run, traced twice: every file and folder it makes lies in the case's folder or
    in the temporary folder it was given."""
    traced = twins.names(row)
    if isinstance(traced, str):
        return False, what, traced
    found = {}
    for one in traced:
        for x, times in made_outside(one).items():
            found[x] = max(found.get(x, 0), times)
    return not found, what, "\n".join("made outside the case's folder and its temporary folder: %s, %s%s%s" % (
        name, kind, " (%s)" % flags if flags else "", ", %d times" % times if times > 1 else "")
        for (name, kind, flags), times in found.items())


# A run that makes files inside and outside the case's folders in every way the check tells apart.
OUTSIDE_PROBE = r"""
import os, tempfile
open("inside.txt", "w").close()
os.mkdir("inside")
open(os.path.join(tempfile.gettempdir(), "scratch"), "w").close()
open("../tmp/given", "w").close()
open("../made", "w").close()
os.mkdir("../folder")
os.symlink("inside.txt", "../link")
os.rename("inside.txt", "../moved")
for folder in (".", tempfile.gettempdir(), ".."):
    try:
        os.close(os.open(folder, os.O_RDWR | os.O_TMPFILE | os.O_EXCL, 0o600))
    except OSError:
        print("no unnamed file in", folder)
"""
# What it made outside, beside the case's folder: (name, what).
OUTSIDE_FLAGGED = [("made", "a file"), ("folder", "a folder"), ("link", "a link"), ("moved", "a file moved there"),
                   ("", "an unnamed file")]


def outside_problems(scratch):
    """What the check of where a run makes files gets wrong on OUTSIDE_PROBE, run as a row's plain
    run is (in a case's folder, the temporary folder beside it)."""
    base = os.path.join(scratch, "outside probe")
    work, tmp = os.path.join(base, "case"), os.path.join(base, "tmp")
    os.makedirs(work)
    os.makedirs(tmp)
    r = run(TRACER + ["-o", base + "/trace", "--", sys.executable, "-B", "-c", OUTSIDE_PROBE], work, {"TMPDIR": tmp})
    if r is None or r[0] != 0:
        return ["the probe of where files are made did not run: %s" % ("no end" if r is None else r[1][-1500:])]
    found = [(os.path.relpath(name, base) if name != base else "", kind)
             for name, kind, _ in made_outside(RunNames(Traced(base + "/trace", work), work, tmp, set()))]
    # A volume that makes no unnamed file (O_TMPFILE) leaves that case untested.
    expected = [x for x in OUTSIDE_FLAGGED if x[0] or "no unnamed file in .." not in r[1]]
    return [] if found == expected else ["the probe of where files are made: found outside %s, not %s" % (
        found, expected)]


def same_result(twins, row, work, said, numbered=None, skip=()):
    """Why a completed run's result differs from the plain run's (every output written, those that
    compare equal but the paths in `skip`), or None. With `numbered` (a row's), each output is looked
    for under its numbered name, and its numbered names in what it says are read as the plain ones."""
    renames = [(at.rstrip("/"), to.rstrip("/")) for at, to in numbered or ()]
    named = lambda p: next((to + p[len(at):] for at, to in renames if p == at or p.startswith(at + "/")), p)
    missing = [named(x.path) for x in row.outputs if not os.path.exists(os.path.join(work, named(x.path)))]
    if missing:
        return "outputs missing: %s" % missing

    def digest_of(p):
        try:
            with open(os.path.join(work, named(p)), "rb") as f:
                data = f.read()
        except OSError:
            return None
        for at, to in renames:
            data = data.replace(os.path.basename(to).encode(), os.path.basename(at).encode())
        return result_digest(data, p)

    plain = twins.of(row)
    for p, d in sorted(plain.items()):
        if p in skip:
            continue
        now = said_digest(said) if p == "standard output" else digest_of(p)
        if now != d:
            return "%s differs from the plain run's" % p
    return None


def gzipped(row, at, subst, i, tail):
    """The sequence inputs that a row's command line names replaced in a case's folder by their
    gzip forms, named with ".gz" added; `tail` after the last member of the input `i`."""
    for x in row.inputs:
        if x.kind in ("fasta", "fastq") and any("{IN:%s}" % x.path in a for a in row.argv):
            with open(at(x.path), "rb") as f:
                data = f.read()
            os.remove(at(x.path))
            with open(at(x.path + ".gz"), "wb") as f:
                f.write(gzip.compress(data, mtime=0) + (tail if x is i else b""))
            subst["{IN:%s}" % x.path] = x.path + ".gz"


def same_as_gzip_twin(twins, row, bin_dir, fixtures, work, i, said):
    """Why a completed run's result differs from that of the row run on the input `i` gzipped with
    nothing after its member (the outputs the plain run writes alike compared), or None. An output
    whose name takes its input's ending is looked for with ".gz" added."""
    named = lambda folder, p: p if os.path.exists(os.path.join(folder, p)) else p + ".gz"
    missing = [x.path for x in row.outputs if not os.path.exists(os.path.join(work, named(work, x.path)))]
    if missing:
        return "outputs missing: %s" % missing
    twin = work + "-twin"
    subst = lay_out(row, fixtures, twin)
    gzipped(row, lambda p: os.path.join(twin, p), subst, i, b"")
    argv, env = command(row, bin_dir, fixtures, subst)
    r = run(argv, twin, env)
    if r is None or r[0] != 0:
        return "the gzip twin itself was not read: %s" % ("timed out" if r is None else r[1][-500:])
    for p in sorted(twins.of(row)):
        if p == "standard output":
            same = said_digest(said) == said_digest(r[1])
        else:
            same = output_digest(os.path.join(work, named(work, p))) == output_digest(os.path.join(twin, named(twin, p)))
        if not same:
            return "%s differs from the gzip twin's" % p
    return None


def names_path(said, path):
    """Whether a message names a path (as given, or ending an absolute one), not only holds its
    letters inside a word."""
    return bool(re.search(r"(^|[\s/'\"])" + re.escape(path) + r"/?($|[\s:'\",.])", said))


def files_under(folder, digest_of=None):
    """Every regular file below a folder (links not followed), with its digest (or `digest_of`'s)."""
    digest_of = digest_of or digest
    out = {}
    for base, dirs, names in os.walk(folder):
        for name in names:
            p = os.path.join(base, name)
            if os.path.isfile(p) and not os.path.islink(p):
                out[p] = digest_of(p)
    return out


def run_case(bin_dir, fixtures, scratch, device_ok, n, row, case, twins=None):
    kind, o, i, way = case
    what = row.name + ": " + describe(*case)
    if kind == "names":
        return run_names(twins, row, what)
    if kind == "outside":
        return run_outside(twins, row, what)
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work, own=(i.path,) if i else ())
    words = {}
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
    elif kind in ("broken", "kept"):
        with open(at(i.path), "rb") as f:
            data = f.read()
        if way == BROKEN[0]:
            data += b"@cut\nACG"
        elif way == BROKEN[1]:
            data += b"@short\nACGTACGT\n+\nIIII\n"
        elif way == BROKEN[2]:
            rng = random.Random(n)
            data = bytes([0x21]) + bytes(rng.randrange(256) for _ in range(3000))
        elif way == BROKEN[3]:
            data = bytes(3000)
        elif way == BROKEN_DATA[0]:
            data = data[:cut_inside_a_line(data)]
        elif way == BROKEN_DATA[1]:
            data = bytes(max(1, len(data)))
        else:
            data = b""
        with open(at(i.path), "wb") as f:
            f.write(data)
    elif kind == "damaged":
        with open(at(i.path), "rb") as f:
            data = f.read()
        edit, cause = next((e, c) for name, e, c in DAMAGED[(row.name, i.path)] if name == way)
        changed = edit(data)
        assert changed != data, what
        with open(at(i.path), "wb") as f:
            f.write(changed)
    elif kind == "CR":
        with open(at(i.path), "rb") as f:
            data = f.read()
        packed = i.path.endswith(".gz")
        data = (gzip.decompress(data) if packed else data).replace(b"\n", b"\r")
        with open(at(i.path), "wb") as f:
            f.write(gzip.compress(data) if packed else data)
    elif kind in ("CR inside", "joined", "ends", "N"):
        with open(at(i.path), "rb") as f:
            data = f.read()
        packed = i.path.endswith(".gz")
        data = gzip.decompress(data) if packed else data
        if kind == "N":
            data += (b"" if data.endswith(b"\n") else b"\n") + b">contig_of_N 800 N, no base\n" + b"N" * 800 + b"\n"
        elif kind == "joined" and way == JOINED_LINES:
            data = joined_lines(data)
        elif kind == "joined":
            data = (b"@joined\rACGT\r+\rIIII\r" if data.startswith(b"@") else b">joined\rACGT\r") + data
        elif kind == "ends":
            lf = data.replace(b"\r\n", b"\n")
            data = lf.replace(b"\n", b"\r\n" if way == TEXT_ENDS[0] else b"\r")
        else:
            end = data.find(b"\n")
            data = data[:end] + b" x\ry" + data[end:] if end > 0 else data
            if way == CR_INSIDE_CRLF:
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        with open(at(i.path), "wb") as f:
            f.write(gzip.compress(data) if packed else data)
    elif kind == "gzip end":
        gzipped(row, at, subst, i, bytes(4096) if way == GZIP_END[0] else b"not a gzip member\n")
    elif kind == "header":
        with open(at(i.path), "rb") as f:
            data = bytearray(f.read())
        fmt = header_format(i)
        if fmt == "BAM":
            data = bytearray(gzip.decompress(bytes(data)))
        offset, value = header_changes(fmt, data)[way]
        if value is None:
            del data[offset:]
        else:
            data[offset] = value if data[offset] != value else value ^ 1
        if fmt == "BAM":
            data = bgzf(bytes(data))
        with open(at(i.path), "wb") as f:
            f.write(data)
        if fmt in ("search index", "search headers"):
            # Without its checksum records (its files' and its set's) the volume is read on its
            # structure alone, as one built before the records were written.
            stem = at(i.path)[:-4]
            for x in ("in", "sq", "hr", "in.set"):
                if os.path.exists(stem + "." + i.path[-3] + x + ".sha256"):
                    os.remove(stem + "." + i.path[-3] + x + ".sha256")
    elif kind == "folder":
        word, folder = row.emptied
        os.makedirs(at(folder), exist_ok=True)
        write(at(os.path.join(folder, "bystander.txt")), "a file of the folder that no run writes\n")
        top = i.path.split("/")[0]
        moved = os.path.join(folder, top)
        shutil.move(at(top), at(moved))
        if way == FOLDER_WAYS[5]:
            os.symlink(at(moved), at("link_" + top))
            moved = "link_" + top
        words[top] = moved
        for key in subst:
            p = key[4:-1]
            if key.startswith("{IN:") and (p == top or p.startswith(top + "/")):
                subst[key] = moved + p[len(top):]
        if way == FOLDER_WAYS[4]:
            os.symlink(word, at("link_" + word))
        words[word] = {FOLDER_WAYS[1]: "./" + word, FOLDER_WAYS[2]: word + "/", FOLDER_WAYS[3]: at(word),
                       FOLDER_WAYS[4]: "link_" + word}.get(way, word)
        before = files_under(at(word))
    earlier = {}  # the outputs there before the run, with their digests
    if kind == "kept":
        # An earlier run's result at every output (a file of the row's, a database updated where it
        # lies, keeps its own bytes); not in a folder the run empties on purpose.
        emptied = row.emptied[1] if row.emptied else None
        for x in row.outputs:
            if x.scratch or (emptied and (x.path == emptied or x.path.startswith(emptied + "/"))):
                continue
            if not os.path.lexists(at(x.path)):
                os.makedirs(os.path.dirname(at(x.path)), exist_ok=True)
                write(at(x.path), "PREVIOUS RESULT\n")
            if os.path.isfile(at(x.path)):
                earlier[x.path] = digest(at(x.path))
    argv, env = command(row, bin_dir, fixtures, subst, words)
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
        # output was given the input's). An output inside a folder the run empties may be named by
        # that folder, which holds the input then.
        folder = row.emptied[1] if row.emptied and o.path.startswith(row.emptied[1] + "/") else None
        named = all(os.path.basename(x) in said or (folder and x == o.path and names_path(said, folder)) for x in names)
        intact = digest(at(keep)) == before
        ok = intact and (status == 0 or named)
        return ok, what, ("the input changed\n" if not intact else "refused without naming both files\n") + detail
    label = os.path.basename(i.path)
    stem = os.path.splitext(label)[0]
    if kind == "kept":
        # Whether the run refuses the input is the broken case's to judge; a refused run publishes
        # nothing and leaves every earlier output as it was.
        changed = [x for x, d in earlier.items() if digest(at(x)) != d]
        return status == 0 or not changed, what, "a refused run replaced or changed %s\n%s" % (changed, detail)
    if kind == "folder":
        kept = [p for p, d in before.items() if digest(p) != d]
        # Refused naming the input, before anything is removed; or completed without emptying the
        # folder (pair writes beside the first file's own folder, as its rules say).
        named = label in said or i.path.split("/")[0] in said
        ok = (status == 0 or named) and not kept
        return ok, what, ("files of the folder lost or changed: %s\n" % [os.path.relpath(p, work) for p in kept]
                          if kept else "refused without naming the input\n") + detail
    if kind == "N":
        missing = [x.path for x in row.outputs if not os.path.exists(at(x.path))]
        return status == 0 and not missing, what, "expected exit 0 with every output, missing %s\n%s" % (
            missing, detail)
    if kind == "gzip end":
        label = os.path.basename(i.path) + ".gz"
        if way == GZIP_END[1]:
            if i.skipped:
                # One of many inputs, passed over with a warning naming it.
                return status == 0 and label in said and outputs_there, what, (
                    "expected a completion that passes it over with a warning naming it\n" + detail)
            ok = status != 0 and (label in said or not row.names_file)
            return ok, what, ("exit 0 with bytes after the last member\n" if status == 0 else
                              "refused without naming the file\n") + detail
        if status != 0:
            return False, what, "refused a padded gzip file\n" + detail
        differs = same_as_gzip_twin(twins, row, bin_dir, fixtures, work, i, said)
        return differs is None, what, "exit 0 with another result than its gzip twin's: %s\n%s" % (differs, detail)
    if kind == "damaged":
        ok = status != 0 and label in said and cause in said
        return ok, what, ("exit 0 on a damaged input\n" if status == 0 else
                          "refused without naming the file and the cause (%r)\n" % cause) + detail
    if kind == "CR inside":
        named = label in said or not row.names_file
        # One CR is a byte of its line: never refused as lines joined by lone CRs.
        joined = status != 0 and any(c in said for c in JOINED_CAUSES)
        ok = status == 0 and outputs_there if i.kind == "fastq" else (outputs_there if status == 0 else named)
        return ok and not joined, what, ("refused as joined lines\n" if joined else "expected a completion\n"
                                         if i.kind == "fastq" else "refused without naming the file\n") + detail
    if kind == "joined":
        named = label in said or not row.names_file
        if way in row.accepts:
            # A format that ends a line at every CR: its lines are read as they are.
            return status == 0 and outputs_there, what, "expected a completion\n" + detail
        if i.skipped:
            # One of many inputs, passed over with a warning naming it and the cause.
            ok = status == 0 and label in said and any(c in said for c in JOINED_CAUSES) and outputs_there
            return ok, what, "expected a completion that passes it over with a warning naming it and why\n" + detail
        ok = status != 0 and named and any(c in said for c in JOINED_CAUSES) and ("line 1" in said or "ligne 1" in said)
        return ok, what, ("exit 0 on mixed line ends\n" if status == 0 else
                          "refused without naming the file, its line 1 and the cause (%r)\n" % JOINED_CAUSES[0]) + detail
    if kind == "ends":
        if status == 0:
            differs = same_result(twins, row, work, said)
            return differs is None, what, "exit 0 with another result: %s\n%s" % (differs, detail)
        ok = way == OLD_MAC and (label in said or not row.names_file) and OLD_MAC in said
        return ok, what, "refused (an old Mac form only, naming the file and %r)\n%s" % (OLD_MAC, detail)
    if kind in ("CR", "header"):
        if status == 0:
            differs = same_result(twins, row, work, said)
            return differs is None, what, "exit 0 with another result: %s\n%s" % (differs, detail)
        causes = (OLD_MAC, "no sequence") if kind == "CR" else ("",)
        named = label in said or not (row.names_file or kind == "header")
        ok = named and any(c in said for c in causes)
        return ok, what, ("refused without naming the file and the cause (%s)\n" % " or ".join(
            repr(c) for c in causes if c) if kind == "CR" else "refused without naming the file\n") + detail
    if (i.found or i.unread) and kind in ("device", "FIFO"):
        return status == 0 and not (feeder and feeder.fed), what, "expected a completion that skips it\n" + detail
    if i.skipped and kind in ("device", "broken"):
        return status == 0 and label in said and outputs_there, what, (
            "expected a completion that passes it over with a warning naming it\n" + detail)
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


# Planted temporary names: those a row's traced plain runs made beside its outputs (names_to_plant),
# and those listed here, which a program made at a name known before the run before its mending (a
# fixed ending beside an output, now random) or which a plain run does not reach. {PID}: the
# program's process id; {TMP}: the system's temporary folder, TMPDIR. Before the run, a shell that
# then becomes the program (so {PID} is its id) plants there a symbolic link to a file outside the
# run, a link to a folder outside the run, or a folder (the missing folders of the name made as
# folders, as another user would); the run refuses naming the planted name, or completes without
# writing through it: the outside file unchanged (hashed before and after), the outside folder
# still empty.
PLANTED = {
    "mutscan": ("{TMP}/mutscan-lsearchn-{PID}-gyrA/subject.fa", "{TMP}/mutscan-lsearchn-{PID}-parC"),
    "graphasm-bin": ("{TMP}/graphasm_kmer_splitter_{PID}_0", "out/contigs.fasta.tmp", "out/k1mers_K21.depot",
                     "out/k1mers_K21.comptes", "out/k1mers_K21.extension", "out/k1mers_K33.extension",
                     "out/binary_reads/raw/single_0.seq", "out/binary_reads/raw/single_0.off"),
    "graphasm-bin, paired": ("out/binary_reads/raw/single_1.seq", "out/binary_reads/raw/paired.seq",
                             "out/binary_reads/raw/paired.off"),
    "graphasm-driver": ("out/before_rr.fasta.tmp", "out/contigs.fasta.tmp"),
    "asmqual": ("out/report.tsv.tmp", "out/report.txt.tmp"),
    "cardmatch, database": ("db/proteindb.fsa.part", "db/rnadb.fsa.part"),
    "annotwell, database folder": ("out/ANNOTWELL.sprot.tmp.faa", "out/ANNOTWELL.sprot.tmp.tab"),
    "protscan makedb": ("db.psdb.tmp-{PID}",),
    "protscan lsearchp": ("hits.tsv.tmp-{PID}",),
    "protscan lsearchn": ("hits.tsv.tmp-{PID}",),
    "protscan merge": ("merged.tsv.tmp-{PID}",),
    "protscan cluster": ("clusters.tsv.tmp-{PID}",),
    "refhits, index": ("db.comp.b.tmp{PID}", "db.name.tmp{PID}"),
    "refhits merge": ("merged.length.b.tmp{PID}",),
    "refhits update": ("old.comp.b.tmp{PID}",),
    "molbench sort -2": ("contigs.fa.molbench.fai.tmp{PID}",),
}
PLANT_WAYS = ("a link to a file outside", "a link to a folder outside", "a folder")
# At every name a row's traced plain runs leave in its folder (names_left), a link to a file
# outside: the run completes, the link replaced or removed, never written through.
LEFT_WAY = "a link to a file outside, at a name the run leaves,"
# A FIFO and a character device (a private one, of /dev/null's numbers, made in the case's own
# folder) at every name planted above, a made name or a left one: neither is ever opened (a FIFO
# would block the run, which the time limit ends; a device would take its output, or give what
# it gives as a file of the run's own). A run that completes has replaced one at a name it leaves
# by its rename; at a name it only made on the way it may have gone round it (O_EXCL) or refused
# it by name. Without the right to make a device (not root) the FIFO stands alone.
FIFO_WAY, DEVICE_WAY = "a FIFO", "a character device"
FIFO_LEFT, DEVICE_LEFT = FIFO_WAY + ", at a name the run leaves,", DEVICE_WAY + ", at a name the run leaves,"
SPECIAL_WAYS = (FIFO_WAY, DEVICE_WAY, FIFO_LEFT, DEVICE_LEFT)


def planted_cases(rows, twins, device_ok):
    """The planted cases of each row: at the names listed here and at those its traced plain runs
    made beside the outputs."""
    cases = []
    made_ways = PLANT_WAYS + ((FIFO_WAY, DEVICE_WAY) if device_ok else (FIFO_WAY,))
    left_ways = (LEFT_WAY, FIFO_LEFT) + ((DEVICE_LEFT,) if device_ok else ())
    for row in rows:
        names = list(PLANTED.get(row.name, ()))
        traced = twins.names(row)
        if not isinstance(traced, str):
            a, b = traced
            names += [x for x in names_to_plant(a, b, twins.outputs_in(row, a.work)) if x not in names]
            cases += [(row, name, way) for name in names_left(a, b, named_by_command(row, a.work))
                      for way in left_ways]
        cases += [(row, name, way) for name in names for way in made_ways]
    return cases


def opened_special(calls, planted):
    """How a traced run opened the FIFO or device planted at `planted` before it replaced it (a
    file renamed there, or the name removed), as a fault: written into (opened for writing), or
    read as a file of its own (opened for reading, but for a look that cannot wait: O_NONBLOCK or
    O_PATH, then its kind checked on the descriptor); None when it was never opened. A lock (opened
    with O_NOFOLLOW, not truncated, then locked) is opened so on purpose, whatever is there, and
    nothing is written into it."""
    for k, c in enumerate(calls):
        if (c[0] == "moved" and c[2] == planted) or (c[0] == "removed" and c[1] == planted):
            return None
        if c[0] not in ("opened", "made") or c[1] != planted:
            continue
        if "O_NOFOLLOW" in c[2] and "O_TRUNC" not in c[2] and ("locked", planted) in calls[k + 1:]:
            continue
        if "O_WRONLY" in c[2] or "O_RDWR" in c[2]:
            return "written into"
        if "O_NONBLOCK" not in c[2] and "O_PATH" not in c[2]:
            return "opened to be read as a file"
    return None


def run_planted(bin_dir, fixtures, scratch, n, row, name, way):
    what = "%s: %s planted at %s" % (row.name, way, name)
    work = os.path.join(scratch, "%04d" % n)
    argv, env = command(row, bin_dir, fixtures, lay_out(row, fixtures, work))
    tmp, outside = os.path.join(work, "planted-tmp"), os.path.join(work, "outside")
    os.makedirs(tmp)
    os.makedirs(os.path.join(outside, "folder"))
    victim, victims = os.path.join(outside, "victim.txt"), os.path.join(outside, "folder")
    write(victim, "a file of this user's that no run writes\n")
    before = digest(victim)
    shell = lambda t: "".join('"$$"' if x == "{PID}" else '"$TMPDIR"' if x == "{TMP}" else shlex.quote(x)
                              for x in re.split(r"(\{PID\}|\{TMP\})", t) if x)
    at = shell(name)
    to_file = "ln -s %s %s" % (shlex.quote(victim), at)
    plant = {PLANT_WAYS[0]: to_file, LEFT_WAY: to_file, PLANT_WAYS[1]: "ln -s %s %s" % (shlex.quote(victims), at),
             PLANT_WAYS[2]: "mkdir " + at, FIFO_WAY: "mkfifo " + at, FIFO_LEFT: "mkfifo " + at,
             DEVICE_WAY: "mknod %s c 1 3" % at, DEVICE_LEFT: "mknod %s c 1 3" % at}[way]
    script = 'echo $$ > planted.pid && mkdir -p "$(dirname %s)" && %s && exec "$0" "$@"' % (at, plant)
    env = dict(env, TMPDIR=tmp)
    start = time.monotonic()
    # At a name the run leaves, traced: whether the run read what it found there.
    trace = os.path.join(scratch, "%04d.trace" % n)
    traced = way == LEFT_WAY or way in SPECIAL_WAYS
    r = run((TRACER + ["-o", trace, "--"] if traced else []) + ["/bin/sh", "-c", script] + argv, work, env)
    timings.append((time.monotonic() - start, what))
    shown = " ".join(argv) + "\n"
    if r is None:
        return False, what, "still running after %d s (blocked on what was planted?):\n%s" % (LIMIT, shown)
    status, said = r
    with open(os.path.join(work, "planted.pid")) as f:
        pid = f.read().strip()
    # A refusal names the planted name, or the temporary folder holding it.
    parts = name.split("/")
    first = next((i for i, x in enumerate(parts) if "{PID}" in x), len(parts) - 1)
    named = parts[first].replace("{PID}", pid) in said
    intact = digest(victim) == before and not os.listdir(victims)
    detail = shown + "status %d:\n%s" % (status, said[-1500:])
    if way in SPECIAL_WAYS:
        planted = os.path.join(work, name.replace("{PID}", pid).replace("{TMP}", tmp))
        fault = opened_special(Traced(trace, work).calls, planted)
        try:
            mode = os.lstat(planted).st_mode
        except OSError:
            mode = 0
        still = stat.S_ISFIFO(mode) or stat.S_ISCHR(mode)
        if fault:
            return False, what, "the planted %s %s\n" % (way.split(",")[0][2:], fault) + detail
        if status < 0:
            return False, what, "ended by a signal\n" + detail
        if way in (FIFO_LEFT, DEVICE_LEFT):
            # A program that writes under the next numbered name when an output of its name is there
            # leaves what it found; a side file of a file it was given, which it reads when present
            # (a digest record), is refused as a damaged input, naming it or a file of its set.
            numbered = any(name == o or name.startswith(o + "/") for o, _ in row.numbered or ())
            # A file of a set it was given (a database it updates where it lies: its set record) too.
            stem = lambda p: (os.path.dirname(p), os.path.basename(p).split(".")[0])
            sides = [p for p in {i.path for i in row.inputs} | set(row.files)
                     if name.startswith(p + ".") or ("." in os.path.basename(name) and stem(p) == stem(name))]
            of_set = any(re.search(r"(?<![\w.])%s\.\S" % re.escape(os.path.basename(p).split(".")[0]), said)
                         for p in sides)
            refused = status > 0 and sides and (named or of_set or not row.names_file)
            return (status == 0 and (not still or numbered)) or refused, what, (
                "the run completed and left what was planted in place of its output\n" if status == 0 else
                "the run did not complete (what was planted is to be replaced by its rename)\n") + detail
        return status == 0 or named, what, "refused without naming the planted name\n" + detail
    if way == LEFT_WAY:
        # A name the run reads when something is there (an index it trusts while it fits its file,
        # a digest record of a database it updates: a side file of a file it was given) takes the
        # link as that file: refused then, as any damaged input is, naming it or a file of its set.
        planted = os.path.join(work, name)
        read = any(c[0] == "opened" and c[1] == planted and "O_RDONLY" in c[2] for c in Traced(trace, work).calls)
        sides = [p for p in {i.path for i in row.inputs} | set(row.files) if name.startswith(p + ".")]
        of_set = any(re.search(r"(?<![\w.])%s\.\S" % re.escape(os.path.basename(p).split(".")[0]), said)
                     for p in sides)
        return intact and (status == 0 or ((read or sides) and (named or of_set or not row.names_file))), what, (
            "a file outside the run written through the planted name\n" if not intact else
            "the run did not complete (nor read the planted name and refused naming it)\n") + detail
    return (intact and status >= 0 and (status == 0 or named), what,
            ("a file outside the run written through the planted name\n" if not intact else
             "refused without naming the planted name\n") + detail)


# The kill check: a row that renames or removes files is run again under the tracer with the
# process killed as it makes each of those calls in turn (counted per call from the row's clean
# traced run, as the tracer counts them: per process, failed calls included). After each kill every
# file of the row's folder that its clean run leaves alone is unchanged, and the files it replaces
# in place (a database updated where it lies) are the new ones already, or the next run of the row
# in that folder (which rolls back or finishes what the killed run left) gives the clean run's result:
# every output written, those that compare equal, the files replaced in place the new ones. Nothing
# the killed run left (a temporary, a second name, a staging folder: any file or folder that neither
# the clean run's folder holds nor is an output) is there once the next run has ended. The killing
# tracer is the build's own (test-helpers/kill-at-call, libs/base/tests/helpers/kill_at_call.cpp):
# it counts as strace's inject= does (per thread, across exec) and stops the run at the counted call
# alone; strace kills only when it stops at every call (its seccomp filter loses the signal), which
# makes a threaded run many times slower.
KILLED_CALLS = ("rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir")
KILL_POINTS = 40  # kill points of one call of one row at most, spread evenly over its count
_KILLED_CALL = re.compile(r"^(\d+) +(%s)\(" % "|".join(KILLED_CALLS))


def folder_files(work):
    """Every regular file below a case's folder, relative, with its digest."""
    return {os.path.relpath(p, work): d for p, d in files_under(work).items()}


def calls_per_process(trace, pattern):
    """How many times each process of a trace made each call: {(process, call): n}, a line matching
    `pattern` (its groups the process and the call) a call, as the tracer counts them for when=."""
    counts = {}
    with open(trace, errors="replace") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                counts[(m.group(1), m.group(2))] = counts.get((m.group(1), m.group(2)), 0) + 1
    return counts


def spread(items, most):
    """`items` all when they are no more than `most`, else `most` of them spread evenly, the first
    and the last among them."""
    if len(items) <= most:
        return items
    return [items[j] for j in sorted({round(k * (len(items) - 1) / (most - 1)) for k in range(most)})]


def kill_points(row, bin_dir, fixtures, scratch):
    """A row's clean traced run: (the (call, number) pairs to kill at, their count before any bound,
    the files of its folder before and after), or a string saying why the row has none."""
    work = os.path.join(scratch, "clean")
    argv, env = command(row, bin_dir, fixtures, lay_out(row, fixtures, work, linked=False))
    before = folder_files(work)
    paths_before = set(_paths_of(work))
    trace = work + ".trace"
    r = run(["strace", "-f", "-qqq", "--seccomp-bpf", "-o", trace, "-e", "trace=" + ",".join(KILLED_CALLS), "--"] +
            argv, work, env)
    if r is None or r[0] != 0:
        return "the clean traced run %s: %s" % ("did not end" if r is None else "ended with %d" % r[0], " ".join(argv))
    most = {}
    for (_, call), n in calls_per_process(trace, _KILLED_CALL).items():
        most[call] = max(most.get(call, 0), n)
    points = []
    for call, n in sorted(most.items()):
        points += [(call, k) for k in spread(list(range(1, n + 1)), KILL_POINTS)]
    CLEAN_PATHS[id(row)] = paths_before | set(_paths_of(work))
    return points, sum(most.values()), before, folder_files(work)


# The paths (files, folders: "dir/") of each row's folder before and after its clean traced run of the
# kill check, by the row's id.
CLEAN_PATHS = {}


def left_behind(row, work, known):
    """The paths below a case's folder that are none of `known` (what clean runs hold), nor a row's
    output or below one, nor a numbered name of one: what a stopped run left (a temporary, a second
    name, a staging folder), files and folders alike."""
    outputs = [x.path.rstrip("/") for x in row.outputs] + [to.rstrip("/") for _, to in row.numbered or ()]
    mine = lambda p: any(p == o or p.startswith(o + "/") for o in outputs)
    return sorted(p for p in _paths_of(work) if p not in known and not mine(p.rstrip("/")))


def kill_tracer(bin_dir):
    """The kill check's tracer, built beside the programs (test-helpers/kill-at-call)."""
    return os.path.join(os.path.dirname(bin_dir), "test-helpers", "kill-at-call")


def run_killed(bin_dir, fixtures, scratch, n, row, call, k, before, after, twins):
    what = "%s: killed at %s %d" % (row.name, call, k)
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work, linked=False)
    argv, env = command(row, bin_dir, fixtures, subst)
    # A killed run's leftovers in its temporary folder (a scratch folder named with its process id)
    # stay in a folder of this case's, where no other case's process meets them.
    tmp = work + ".tmp"
    os.makedirs(tmp)
    env = dict(env, TMPDIR=tmp)
    start = time.monotonic()
    # The tracer's own record, outside the run's folder: it tells whether a process was killed.
    record = os.path.join(scratch, "%04d.trace" % n)
    r = run([kill_tracer(bin_dir), "-o", record, call, str(k), "--"] + argv, work, env)
    shown = " ".join(argv) + "\n"
    if r is None:
        return False, what, "the killed run did not end within %d s:\n%s" % (LIMIT, shown)
    with open(record, errors="replace") as f:
        killed = " killed at %s %d\n" % (call, k) in f.read()
    os.remove(record)
    if not killed:
        # A run that never reached the call would make the case pass without a kill.
        return False, what, "not killed: the run ended with %d before its %s call %d (the clean run made it)\n%s" % (
            r[0], call, k, shown)
    # The files the clean run replaces or removes where they lie, and those it leaves alone.
    in_place = sorted(p for p in before if after.get(p) != before[p])
    kept = [p for p in before if p not in in_place]
    now = folder_files(work)
    changed = [p for p in kept if now.get(p) != before[p]]
    if changed:
        return False, what, "files of the row the run leaves alone changed by the killed run: %s\n%s" % (changed, shown)
    # Files replaced in place and left neither all old nor all new are for the next run to settle.
    state = [now.get(p) for p in in_place]
    made = [p for p in after if p not in before]
    known = CLEAN_PATHS.get(id(row), set())
    # What the killed run left beside the files must go with the next run of the row, at the latest.
    stays = lambda: left_behind(row, work, known)
    left_message = lambda left: "left by the killed run, and still there after the next run: %s\n%s" % (
        ", ".join(left[:8]), shown)
    if in_place and state == [after.get(p) for p in in_place] and state != [before[p] for p in in_place] and all(
            now.get(p) == after[p] for p in made):
        left = stays()
        if left:
            run(argv, work, env)
            left = stays()
        timings.append((time.monotonic() - start, what))
        return not left, what, left_message(left) if left else ""
    killed_left = {x.path for x in row.outputs if os.path.exists(os.path.join(work, x.path))}
    again = run(argv, work, env)
    timings.append((time.monotonic() - start, what))
    left = stays() if again is not None else []
    if left:
        return False, what, left_message(left)
    # The next run may find the killed one's work finished (it finishes it) and refuse to do it again.
    done = in_place and again is not None and [folder_files(work).get(p) for p in in_place] == [
        after.get(p) for p in in_place]
    if done:
        return True, what, ""
    if again is None or again[0] != 0:
        return False, what, "the next run %s:\n%s%s" % ("did not end" if again is None else "ended with %d" % again[0],
                                                       shown, "" if again is None else again[1][-1500:])
    now = folder_files(work)
    # A row that replaces its files in place writes its result there: what it says is no result (a
    # switch rolled back is said so).
    said = "" if in_place else again[1]
    differs = same_result(twins, row, work, said) if not in_place else next(
        ("outputs missing: %s" % x.path for x in row.outputs if not os.path.exists(os.path.join(work, x.path))), None)
    if differs and row.numbered and not in_place:
        # The killed run left an output at its name: the next one writes beside it, numbered. What
        # the killed run left there is whole, and never a later one without all those before it.
        left = []
        for at, _ in row.numbered:
            under = [x.path for x in row.outputs if x.path == at.rstrip("/") or x.path.startswith(at.rstrip("/") + "/")]
            there = sum(1 for x in under if x in killed_left)
            left.append("whole" if there == len(under) else "none" if not there else "part")
        if left == sorted(left, key=lambda x: x != "whole") and "part" not in left:
            differs = same_result(twins, row, work, said, row.numbered) and differs
        else:
            differs += " (the killed run left %s)" % ", ".join("%s %s" % (w, at) for w, (at, _) in zip(left, row.numbered))
    differs = differs or next(
        ("%s is not the clean run's" % p for p in in_place if now.get(p) != after.get(p)), None) or next(
        ("%s changed" % p for p in kept if now.get(p) != before[p]), None)
    return differs is None, what, "the next run's result differs: %s\n%s%s" % (differs, shown, again[1][-1500:])


# Each row's clean traced run of the kill check (kill_points), by the row's id: what it writes tells
# the check of two at once which rows replace files that others read.
CLEAN_RUNS = {}


def killed_cases(rows, bin_dir, fixtures, scratch, pool):
    """The kill cases of every row whose clean run renames or removes a file, and a line per row
    saying how many kill points it has (and how many of them are run, when they are bounded)."""
    found = list(pool.map(lambda x: kill_points(x[1], bin_dir, fixtures, os.path.join(scratch, "%03d" % x[0])),
                          enumerate(rows)))
    CLEAN_RUNS.update({id(row): f for row, f in zip(rows, found)})
    cases, notes = [], []
    for row, f in zip(rows, found):
        if isinstance(f, str):
            notes.append("FAIL %s: %s" % (row.name, f))
            continue
        points, total, before, after = f
        if total:
            notes.append("kill points of %s: %d%s" % (row.name, total, "" if len(points) == total else
                                                      ", %d of them run, spread evenly" % len(points)))
        cases += [(row, call, k, before, after) for call, k in points]
    return cases, notes


# Twins of the sequence inputs. A FASTA or FASTQ file saved with CR LF line ends, or without a line
# end after its last line, holds the same records: every row that reads such a file is run again on
# each twin of each of them (its other inputs as they are), laid out under the same names in a
# folder of its own, and must give the plain run's result: exit 0, every output written, and each
# output that the two plain runs (in two folders) write alike the same byte for byte (times of day
# masked, a gzip or zip file by its content). Which inputs are FASTA or FASTQ is told from the files
# themselves, whatever a row declares of them, so that a row or an input added later is covered.
SEQUENCE_TWINS = ("CR LF line ends", "no line end after its last line", "CR LF line ends and none after its last line")


def sniff_sequence(data):
    """"fasta" or "fastq" for the bytes of a FASTA or FASTQ file (gzip undone), else None: a FASTA
    file begins with ">", a FASTQ file with "@" and its third line with "+" (a SAM header begins
    with "@" too)."""
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error):
            return None
    head = data[:65536]
    if b"\0" in head:
        return None
    if head[:1] == b">":
        return "fasta"
    lines = head.split(b"\n", 3)
    if head[:1] == b"@" and len(lines) > 3 and lines[2][:1] == b"+":
        return "fastq"
    return None


def fixture_of(row, fixtures, path):
    """The fixture file a row lays out at `path` of its case folder (a file it copies, or a file of
    a folder it copies), or None."""
    for dest, src in row.files.items():
        if src is not None and (path == dest or path.startswith(dest + "/")):
            return os.path.join(fixtures, src, path[len(dest) + 1:]) if path != dest else os.path.join(fixtures, src)
    return None


def twin_cases(rows, fixtures):
    """(row, input, twin) for every FASTA or FASTQ input a row reads, each twin; and the inputs the
    table declares FASTA or FASTQ that the files did not tell so (a sniff that missed them would
    leave their rows out unseen)."""
    cases, missed = [], []
    for row in rows:
        for i in row.inputs:
            source = None if i.unread else fixture_of(row, fixtures, i.path)
            found = None
            if source and os.path.isfile(source):
                with open(source, "rb") as f:
                    found = sniff_sequence(f.read())
            if found:
                cases += [(row, i, way) for way in SEQUENCE_TWINS]
            elif i.kind in ("fasta", "fastq") and not i.unread:
                missed.append("%s: input %s, declared %s, not told a FASTA or FASTQ file by its bytes" % (
                    row.name, i.path, i.kind))
    return cases, missed


def sequence_twin(data, way):
    """The twin of a FASTA or FASTQ file (gzip kept)."""
    packed = data[:2] == b"\x1f\x8b"
    text = (gzip.decompress(data) if packed else data).replace(b"\r\n", b"\n")
    if way != SEQUENCE_TWINS[1]:
        text = text.replace(b"\n", b"\r\n")
    if way != SEQUENCE_TWINS[0]:
        text = text[:-2] if text.endswith(b"\r\n") else text[:-1] if text.endswith(b"\n") else text
    return gzip.compress(text, mtime=0) if packed else text


def timed_case(argv, work, env, what):
    """A case's command run, its time kept among the timings: (None, status, what it said, the
    command and its end as a failure shows them), or the failure of a run still going at the limit
    first."""
    start = time.monotonic()
    r = run(argv, work, env)
    timings.append((time.monotonic() - start, what))
    shown = " ".join(argv) + "\n"
    if r is None:
        return (False, what, "still running after %d s:\n%s" % (LIMIT, shown)), None, None, None
    status, said = r
    return None, status, said, shown + "status %d:\n%s" % (status, said[-1500:])


def run_twin(bin_dir, fixtures, scratch, n, row, i, way, twins):
    what = "%s: input %s, its twin with %s" % (row.name, i.path, way)
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work, own=(i.path,))
    path = os.path.join(work, i.path)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(sequence_twin(data, way))
    argv, env = command(row, bin_dir, fixtures, subst)
    late, status, said, detail = timed_case(argv, work, env, what)
    if late:
        return late
    if status != 0:
        return False, what, "the twin was not read as the plain file\n" + detail
    # (An output that tells where the input's bytes lie changes with a CR LF twin; it is still written.)
    layout = [x.path for x in row.outputs if x.layout and way != SEQUENCE_TWINS[1]]
    differs = same_result(twins, row, work, said, skip=layout)
    return differs is None, what, "another result than the plain run's: %s\n%s" % (differs, detail)


# The check of two at once: a row that replaces files another row reads as a database (found through
# a prefix or a folder of its command line, not named there, and no sequences of a sample) is run
# with the writer paused at each of its renames in turn (the tracer delays the call's entry, each
# call counted on its own as the tracer counts them: per process), once while that reading row runs
# against the same files and once while a second copy of the writer runs. Which rows: each row whose
# clean run (the kill check's) writes or replaces a file of the same kind as a database input of
# another row (a binary format of the same ending, or the same file name); its reader is the row
# that reads the most of those files in one place (the first in the table among equals), a reader
# that needs no file of another database there first (an update in place of a database that holds
# only some of a reader's files is read by a reader of those). The two meet in one folder: the
# writer's database moved to where the reader reads it, or the reader's to where the writer writes.
# A writer that makes its files only where they are missing writes them where they are. The files are "old" before the writer's run (a writer that does not replace its
# own inputs first runs once on other inputs: a FASTA file without its last record, or with its one
# sequence halved; a JSON object without its first member that is an object) and "new" after it.
# The writer ends as it does alone (its exit status, its files), the reader gives the result of its
# clean run against the old files or the new ones (which a reader that waits gives too) or refuses
# naming the writer's process; two writers leave what they leave run one after the other (each
# ending as it would then), or one refuses naming the other and the files are the one's. Never a
# mix, and nothing left beside the files that no clean run leaves and the writer's next run does not
# remove. And once per writer, the reader held on a pipe (its sequence input a FIFO whose other end
# stays open) while it reads another database of the same folder (a copy of the shared one under
# another name there): the writer ends as it does alone, with its files, while the reader still
# waits for its input; the reader then gives what it gives there alone. The tracer that delays stops
# at every call (no seccomp filter): with one, the counted call never comes.
TWO_CALLS = ("rename", "renameat", "renameat2")
TWO_POINTS = 4  # paused renames of one row at most, spread evenly over all of them
_TWO_CALL = re.compile(r"^(\d+) +(%s)\(" % "|".join(TWO_CALLS))


def _under(path, place):
    """Whether a path is a place's or lies below it: the place itself, a file of its folder or of its
    prefix ("db" holds "db/hash.tsd" and "db.comp.b", not "db2.comp.b")."""
    return path == place or path.startswith(place + "/") or path.startswith(place + ".")


def _moved(path, at, to):
    return to + path[len(at):] if at != to and _under(path, at) else path


def database_inputs(row):
    """The inputs a row reads as a database's files (not named on its command line, no sequences)."""
    return [i for i in row.inputs if i.kind not in ("fasta", "fastq") and
            not any("{IN:%s}" % i.path in a for a in row.argv)]


def _ending(path):
    name = os.path.basename(path)
    return name[name.index("."):] if "." in name else ""


def same_kind(path, i):
    """Whether a file a row writes is of the kind of another row's input: the same binary format of
    the same ending (or a file named without one), or the same file name."""
    fmt, other = header_format(In(path)), header_format(i)
    if fmt and fmt == other and (_ending(path) == _ending(i.path) or "" in (_ending(path), _ending(i.path))):
        return True
    return os.path.basename(path) == os.path.basename(i.path)


def _places(written, read):
    """The place of a written file and of the read file of its kind, as the longest ending they share
    from a folder's or a prefix's end ("db" and "sdb/nucl" of "db.nin" and "sdb/nucl.nin"); ("", "")
    for one path, the files whole for no ending shared."""
    if written == read:
        return "", ""
    for j in range(1, len(written)):
        tail = written[j:]
        if tail[0] in "./" and read.endswith(tail) and len(read) > len(tail):
            return written[:j], read[:-len(tail)]
    return written, read


def _written(clean):
    """The files a row's clean run made, changed or removed, and whether it replaced any it found."""
    _, _, before, after = clean
    written = sorted({p for p in after if before.get(p) != after[p]} | {p for p in before if p not in after})
    return written, any(p in before for p in written)


class Pair:
    """A writer row, the row that reads its files, where each has them (`at`, `to`: the writer's
    place and the reader's), which of the two is moved to the other's place (`moved`: "writer",
    "reader" or None), whether the writer replaces the files it finds (`in_place`) and the files its
    clean run wrote in its own folder (`written`)."""

    def __init__(self, writer, reader, at, to, in_place, written):
        self.writer, self.reader, self.at, self.to, self.in_place = writer, reader, at, to, in_place
        self.written = written
        self.moved = None


def two_at_once_pairs(rows, everything):
    """Each row of `rows` whose clean run writes files of another row's database, with its reader."""
    pairs = []
    for w in rows:
        clean = CLEAN_RUNS.get(id(w))
        if not isinstance(clean, tuple):
            continue
        written, in_place = _written(clean)
        # The files the writer's own folder holds (a database it replaces where it lies).
        own = [i.path for i in w.inputs] + list(w.files)
        best = None
        for r in everything:
            if r is w:
                continue
            places = {}
            for i in database_inputs(r):
                for p in written:
                    if same_kind(p, i):
                        places.setdefault(_places(p, i.path), set()).add(i.path)
            for (at, to), read in places.items():
                score = (True, len(read))
                if at != to:
                    # What it reads there that the writer does not write: where the writer's folder
                    # holds a database of its own there, a file of another database.
                    there = [i.path for i in database_inputs(r) if _under(i.path, to)]
                    covered = [x for x in there if _moved(x, to, at) in written]
                    foreign = any(_under(f, at) for f in own) and len(covered) < len(there)
                    score = (not foreign, len(covered))
                if best is None or score > best[0]:
                    best = (score, r, (at, to))
        if best is not None:
            at, to = best[2]
            pairs.append(Pair(w, best[1], at, to, in_place, written))
    return pairs


def _paths_of(folder):
    """Every path below a folder, relative, folders before what they hold."""
    out = []
    for base, dirs, names in os.walk(folder):
        out += [os.path.relpath(os.path.join(base, n), folder) + "/" for n in dirs]
        out += [os.path.relpath(os.path.join(base, n), folder) for n in names]
    return sorted(out)


def _words(argv, at, to):
    return [a if a.startswith("-") or os.path.isabs(a) else _moved(a, at, to) for a in argv]


def _variant(data):
    """Other contents for a writer's input, or None (see above); a gzip file's inside changed."""
    if data[:2] == b"\x1f\x8b":
        inner = _variant(gzip.decompress(data))
        return None if inner is None else gzip.compress(inner, mtime=0)
    text = data.decode(errors="replace")
    if text.startswith(">"):
        records = [">" + x for x in text[1:].split("\n>")]
        if len(records) > 1:
            return "\n".join(records[:-1]).rstrip("\n").encode() + b"\n"
        head, _, body = records[0].partition("\n")
        seq = body.replace("\n", "")
        return fasta(head[1:], seq[:len(seq) // 2]).encode() if len(seq) > 1 else None
    try:
        doc = json.loads(text)
    except ValueError:
        return None
    first = next((k for k, v in doc.items() if isinstance(v, dict)), None) if isinstance(doc, dict) else None
    if first is None:
        return None
    del doc[first]
    return json.dumps(doc).encode()


def lay_out_pair(pair, bin_dir, fixtures, work):
    """The pair's folder (the reader's files, the writer's over them at the shared place), and the
    two command lines and environments: ((writer argv, env), (reader argv, env)), or why the two
    cannot meet (each keeps a file of its own at the other's place, or the reader's place is none
    of its words)."""
    w, r = pair.writer, pair.reader
    ws, rs = lay_out(w, fixtures, work + ".writer", linked=False), lay_out(r, fixtures, work + ".reader", linked=False)
    w_cmd, r_cmd = command(w, bin_dir, fixtures, ws), command(r, bin_dir, fixtures, rs)
    w_paths, r_paths = _paths_of(work + ".writer"), _paths_of(work + ".reader")
    plain = lambda argv: [a for a in argv[1:] if not a.startswith("-") and not os.path.isabs(a)]
    outputs = [o.path for o in r.outputs]
    why = None
    for moved in ("writer", "reader") if pair.at != pair.to else (None,):
        at, to = (pair.at, pair.to) if moved == "writer" else (pair.to, pair.at)
        mine = w_paths + plain(w_cmd[0]) if moved == "writer" else r_paths + outputs + plain(r_cmd[0])
        if moved == "reader" and not any(_under(a, at) for a in plain(r_cmd[0])):
            why = "the reader finds its files at %s by itself" % at
            continue
        clash = [p for p in mine if not _under(p.rstrip("/"), at) and _under(p.rstrip("/"), to)]
        if clash:
            why = "the %s's %s lies at the other's place %s" % (moved, clash[0].rstrip("/"), to)
            continue
        pair.moved = moved
        break
    else:
        if pair.at != pair.to:
            shutil.rmtree(work + ".writer")
            shutil.rmtree(work + ".reader")
            return why
    w_map = (lambda p: _moved(p, pair.at, pair.to)) if pair.moved == "writer" else (lambda p: p)
    r_map = (lambda p: _moved(p, pair.to, pair.at)) if pair.moved == "reader" else (lambda p: p)
    place = pair.at if pair.moved == "reader" else pair.to
    os.makedirs(work)
    problem = None
    for source, paths, where, theirs in ((work + ".reader", r_paths, r_map, False),
                                         (work + ".writer", w_paths, w_map, True)):
        for p in paths:
            dest = os.path.join(work, where(p.rstrip("/")))
            if p.endswith("/"):
                os.makedirs(dest, exist_ok=True)
            elif not os.path.lexists(dest) or (theirs and (pair.at == pair.to or _under(where(p), place))):
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                os.replace(os.path.join(source, p), dest)
            elif digest(dest) != digest(os.path.join(source, p)):
                problem = problem or "the two rows hold other files at %s" % where(p)
    shutil.rmtree(work + ".writer")
    shutil.rmtree(work + ".reader")
    if problem:
        return problem
    w_argv = _words(w_cmd[0], pair.at, pair.to) if pair.moved == "writer" else w_cmd[0]
    r_argv = _words(r_cmd[0], pair.to, pair.at) if pair.moved == "reader" else r_cmd[0]
    return (w_argv, w_cmd[1]), (r_argv, r_cmd[1])


def _start(argv, work, env, out, err=None):
    """A process started in a session of its own, its output in `out` (its errors in `err`, else
    there too)."""
    full = dict(os.environ)
    full.update(env)
    with open(out, "wb") as o, open(err, "wb") if err else open(os.devnull, "wb") as e:
        return subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=o,
                                stderr=e if err else subprocess.STDOUT, env=full, start_new_session=True)


def _finish(p, deadline):
    """The process's status, or None when it passed the deadline (its group then killed)."""
    try:
        return p.wait(timeout=max(0.01, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        return None


def _read(path):
    with open(path, errors="replace") as f:
        return f.read()


def _one_run(argv, env, work, log, tmp):
    """A plain run in a folder of the pair: (status, standard output, all it said, seconds)."""
    os.makedirs(tmp, exist_ok=True)
    start = time.monotonic()
    p = _start(argv, work, dict(env, TMPDIR=tmp), log + ".out", log + ".err")
    status = _finish(p, start + 3 * LIMIT)
    took = time.monotonic() - start
    out, err = _read(log + ".out"), _read(log + ".err")
    return status, out, out + err, took


class PairRuns:
    """What a pair's clean runs give: the old folder, the reader's result against the old files and
    against the new ones, the writer's status and files alone (`alone`) and run twice (`second`,
    `twice`), its files that two clean runs write otherwise (compared by presence only), the reader's
    own files, and the writer's renames counted per call (the most one process made)."""


def _reader_result(pair, twins, work, status, out, said=""):
    """The reader's result: its status and its outputs that its two plain runs wrote alike (its
    standard output where it writes no file); for a refusal, its last line (numbers masked)."""
    stable = sorted(twins.of(pair.reader))
    if status != 0:
        last = [line for line in said.split("\n") if line.strip()][-1:]
        return status, tuple(re.sub(r"\d+", "#", line) for line in last)
    return 0, tuple((p, said_digest(out) if p == "standard output" else
                     output_digest(os.path.join(work, p))) for p in stable)


def _counts(trace):
    try:
        return calls_per_process(trace, _TWO_CALL)
    except OSError:
        return {}


def _contents(work):
    """Every regular file below a case's folder, relative, with the digest of what it says (a gzip or
    zip file by its content, times of day masked)."""
    return {os.path.relpath(p, work): d for p, d in files_under(work, output_digest).items()}


def prepare_pair(pair, bin_dir, fixtures, scratch, twins):
    """A pair's old folder and its clean runs (PairRuns), or why there are none."""
    old = os.path.join(scratch, "old")
    laid = lay_out_pair(pair, bin_dir, fixtures, old)
    if isinstance(laid, str):
        return laid
    (w_argv, w_env), (r_argv, r_env) = laid
    runs = PairRuns()
    runs.old, runs.writer, runs.reader = old, (w_argv, w_env), (r_argv, r_env)
    runs.fresh = False
    w_map = (lambda p: _moved(p, pair.at, pair.to)) if pair.moved == "writer" else (lambda p: p)
    if not pair.in_place:
        # Other inputs first, so that the files the run replaces are other before it.
        for i in pair.writer.inputs:
            path = os.path.join(old, w_map(i.path))
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            other = _variant(data)
            if other is None:
                continue
            with open(path, "wb") as f:
                f.write(other)
            status, _, said, _ = _one_run(w_argv, w_env, old, os.path.join(scratch, "other"),
                                          os.path.join(scratch, "other.tmp"))
            with open(path, "wb") as f:
                f.write(data)
            if status != 0:
                return "the writer on other contents of %s ended with %s:\n%s" % (i.path, status, said[-1500:])
            break
    found = _references(pair, runs, scratch, twins, "1")
    if isinstance(found, str) or sum(runs.renames.values()):
        return found
    # A writer that leaves the files it finds alone (it makes each only when it is missing) writes
    # them where they are missing.
    there = [w_map(p) for p in pair.written if os.path.isfile(os.path.join(old, w_map(p)))]
    if not there:
        return runs
    for p in there:
        os.remove(os.path.join(old, p))
    runs.fresh = True
    return _references(pair, runs, scratch, twins, "2")


def _references(pair, runs, scratch, twins, attempt):
    """The clean runs of a pair in copies of its old folder (see PairRuns), or why there are none."""
    (w_argv, w_env), (r_argv, r_env) = runs.writer, runs.reader
    scratch = os.path.join(scratch, attempt)
    os.makedirs(scratch)
    runs.before = _contents(runs.old)
    copy = lambda name: shutil.copytree(runs.old, os.path.join(scratch, name), symlinks=True)
    # The reader against the old files: its result, its own files, its time.
    copy("reader")
    status, out, said, runs.reader_time = _one_run(r_argv, r_env, os.path.join(scratch, "reader"),
                                                   os.path.join(scratch, "reader.log"),
                                                   os.path.join(scratch, "reader.tmp"))
    if status is None:
        return "the reader's clean run did not end: %s" % " ".join(r_argv)
    runs.old_result = _reader_result(pair, twins, os.path.join(scratch, "reader"), status, out, said)
    runs.reader_files = {p for p in folder_files(os.path.join(scratch, "reader")) if p not in runs.before} | {
        o.path for o in pair.reader.outputs}
    # The writer alone, traced for its renames; the reader against the new files; the writer again.
    copy("alone")
    alone = os.path.join(scratch, "alone")
    trace = os.path.join(scratch, "alone.trace")
    status, _, said, runs.writer_time = _one_run(
        ["strace", "-f", "-qqq", "--seccomp-bpf", "-o", trace, "-e", "trace=" + ",".join(TWO_CALLS), "--"] + w_argv,
        w_env, alone, os.path.join(scratch, "alone.log"), os.path.join(scratch, "alone.tmp"))
    if status != 0:
        return "the writer's clean run ended with %s: %s\n%s" % (status, " ".join(w_argv), said[-1500:])
    runs.status, runs.alone = status, _contents(alone)
    runs.renames = {}
    for (_, call), n in _counts(trace).items():
        runs.renames[call] = max(runs.renames.get(call, 0), n)
    copy("again")
    _one_run(w_argv, w_env, os.path.join(scratch, "again"), os.path.join(scratch, "again.log"),
             os.path.join(scratch, "again.tmp"))
    again = _contents(os.path.join(scratch, "again"))
    runs.unstable = {p for p in set(again) | set(runs.alone) if again.get(p) != runs.alone.get(p)}
    status, out, said, _ = _one_run(r_argv, r_env, alone, os.path.join(scratch, "new reader.log"),
                                    os.path.join(scratch, "new reader.tmp"))
    runs.new_result = _reader_result(pair, twins, alone, status, out, said)
    copy("twice")
    twice = os.path.join(scratch, "twice")
    _one_run(w_argv, w_env, twice, os.path.join(scratch, "first.log"), os.path.join(scratch, "first.tmp"))
    runs.second, _, _, _ = _one_run(w_argv, w_env, twice, os.path.join(scratch, "second.log"),
                                    os.path.join(scratch, "second.tmp"))
    runs.twice = _contents(twice)
    # Every path (folders too) that one of the clean runs holds: any other is left behind.
    runs.paths = set().union(*(_paths_of(os.path.join(scratch, f)) for f in ("reader", "alone", "again", "twice")),
                             _paths_of(runs.old))
    return runs


def _differs(now, expected, unstable):
    """The files that differ from what was expected (those written otherwise by each run: by presence)."""
    return sorted(p for p in set(now) | set(expected)
                  if (p in now) != (p in expected) or (p not in unstable and now.get(p) != expected.get(p)))


def _says_pid(said, pids):
    return any(re.search(r"(?<!\d)%d(?!\d)" % p, said) for p in pids)


def two_points(renames):
    """The paused points of a row: (call, number), at most TWO_POINTS of all, spread evenly."""
    return spread([(call, k) for call in sorted(renames) for k in range(1, renames[call] + 1)], TWO_POINTS)


def run_two(scratch, twins, n, pair, runs, mode, call, k):
    """One case of two at once (a paused point, or the reader held beside the writer: mode "beside"),
    which also fails on any path the two leave that no clean run holds and that the writer, run
    once more, does not remove."""
    if mode == "beside":
        return run_beside(scratch, twins, n, pair, runs)
    for attempt in range(3):
        ok, what, detail = _run_paused(scratch, twins, n, pair, runs, mode, call, k)
        if ok or not detail.startswith("the writer never paused") or attempt == 2:
            break
        # The poll missed a pause that the tracer held (a busy machine: the run went on before the
        # poll read the trace): the case once more, on a fresh copy.
        work = os.path.join(scratch, "%04d" % n)
        for path in glob.glob(glob.escape(work)) + glob.glob(glob.escape(work) + ".*"):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    if not ok:
        return ok, what, detail
    work = os.path.join(scratch, "%04d" % n)
    stays = lambda: [p for p in left_behind(pair.writer, work, runs.paths)
                     if p in left_behind(pair.reader, work, runs.paths)]
    left = stays()
    if left:
        (w_argv, w_env) = runs.writer
        _one_run(w_argv, w_env, work, work + ".again", work + ".tmp3")
        left = stays()
    return not left, what, "left by the two, and still there after the writer's next run: %s\n%s" % (
        ", ".join(left[:8]), " ".join(runs.writer[0])) if left else ""


def _other_database(place):
    """Another database's place in the folder of `place` ("db" gives "b_db", "x/db" "x/b_db")."""
    return os.path.join(os.path.dirname(place), "b_" + os.path.basename(place))


def run_beside(scratch, twins, n, pair, runs):
    """The reader held on a pipe (its sequence input a FIFO left open) while it reads another
    database of the same folder, a copy of the shared one: the writer must end as it does alone,
    with its files, without waiting for the reader; the reader then gives what it gives alone."""
    what = "%s: beside %s held on a pipe, reading another database of the folder" % (pair.writer.name,
                                                                                    pair.reader.name)
    place = pair.at if pair.moved == "reader" else pair.to
    if not place:
        # The two name the same files: the database is the folder or the prefix of the first of them.
        shared = [p for p in pair.written if p in {i.path for i in database_inputs(pair.reader)}]
        place = (os.path.dirname(shared[0]) or os.path.basename(shared[0]).split(".")[0]) if shared else ""
    if not place:
        return True, what + " (none: the reader reads none of the files the writer writes)", ""
    other = _other_database(place)
    (w_argv, w_env), (r_argv, r_env) = runs.writer, runs.reader
    argv = _words(r_argv, place, other)
    seqs = [i.path for i in pair.reader.inputs if i.kind in ("fasta", "fastq") and i.path in argv]
    if argv == r_argv or not seqs:
        return True, what + " (none: the reader names no database at %s, or no sequence file)" % place, ""
    fifo = "held-" + os.path.basename(seqs[0])
    argv = [fifo if a == seqs[0] else a for a in argv]
    work = os.path.join(scratch, "%04d" % n)

    def lay(folder):
        shutil.copytree(runs.old, folder, symlinks=True)
        for p in _paths_of(runs.old):
            q = p.rstrip("/")
            if not _under(q, place):
                continue
            dest = os.path.join(folder, _moved(q, place, other))
            if p.endswith("/"):
                os.makedirs(dest, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                shutil.copy(os.path.join(runs.old, q), dest)
        os.mkfifo(os.path.join(folder, fifo))
        with open(os.path.join(runs.old, seqs[0]), "rb") as f:
            return f.read()

    # What the reader gives there alone, its pipe fed at once.
    data = lay(work + ".alone")
    feeder = Feeder(os.path.join(work + ".alone", fifo), data)
    status, out, said, _ = _one_run(argv, r_env, work + ".alone", work + ".alone.log", work + ".alone.tmp")
    feeder.join()
    if status is None:
        return False, what, "the reader alone did not end: %s" % " ".join(argv)
    expected = _reader_result(pair, twins, work + ".alone", status, out, said)
    lay(work)
    start = time.monotonic()
    os.makedirs(work + ".tmp2")
    r = _start(argv, work, dict(r_env, TMPDIR=work + ".tmp2"), work + ".r", work + ".rerr")
    # The pipe's other end opens once the reader opens it (it then holds what it holds to read).
    fd = None
    while fd is None and r.poll() is None and time.monotonic() < start + LIMIT:
        try:
            fd = os.open(os.path.join(work, fifo), os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.005)
    w_status, _, w_said, _ = _one_run(w_argv, w_env, work, work + ".w", work + ".tmp")
    still_held = r.poll() is None
    if fd is not None:
        os.set_blocking(fd, True)
        try:
            os.write(fd, data)
        except BrokenPipeError:
            pass
        os.close(fd)
    r_status = _finish(r, time.monotonic() + 3 * LIMIT)
    timings.append((time.monotonic() - start, what))
    r_out = _read(work + ".r")
    r_said = r_out + _read(work + ".rerr")
    detail = "%s\n%s\nwriter: status %s:\n%s\nreader: status %s:\n%s" % (
        " ".join(w_argv), " ".join(argv), w_status, w_said[-1200:], r_status, r_said[-1200:])
    problems = []
    if w_status is None:
        problems.append("the writer waited for the reader of another database (killed after %d s)" % (3 * LIMIT))
    elif w_status != runs.status:
        problems.append("the writer ended with %d, alone with %d" % (w_status, runs.status))
    elif fd is not None and not still_held:
        problems.append("the reader ended before the writer: it never was held")
    mine = lambda p: p == fifo or _under(p, other) or p in runs.reader_files
    drop = lambda files: {p: d for p, d in files.items() if not mine(p)}
    files = _differs(drop(_contents(work)), drop(runs.alone), runs.unstable)
    if w_status is not None and files:
        problems.append("the writer's files are not those it makes alone: %s" % ", ".join(files[:8]))
    if r_status is None:
        problems.append("the reader did not end")
    else:
        got = _reader_result(pair, twins, work, r_status, r_out, r_said)
        if got != expected:
            problems.append("the reader's result is not what it gives alone there: %s" % (
                ", ".join(str(x[0]) for x in set(got[1]) ^ set(expected[1])) if got[0] == expected[0] == 0 else
                "status %s, alone %s" % (got[0], expected[0])))
    known = runs.paths | set(_paths_of(work + ".alone"))
    left = [p for p in left_behind(pair.writer, work, known) if p in left_behind(pair.reader, work, known)]
    if left:
        problems.append("left behind: %s" % ", ".join(left[:8]))
    return not problems, what, "; ".join(problems) + "\n" + detail


def _run_paused(scratch, twins, n, pair, runs, mode, call, k):
    """One paused point: the writer paused at its `k`th `call` while the reader (mode "reader") or a
    second copy of the writer (mode "writer") runs against the same files."""
    other = "its reader %s" % pair.reader.name if mode == "reader" else "a second copy of itself"
    what = "%s: paused at %s %d while %s runs" % (pair.writer.name, call, k, other)
    work = os.path.join(scratch, "%04d" % n)
    shutil.copytree(runs.old, work, symlinks=True)
    w_argv, w_env = runs.writer
    o_argv, o_env = runs.reader if mode == "reader" else runs.writer
    trace, log = work + ".trace", work + ".log"
    # Long enough for the other to start and meet the paused switch, in a bounded time.
    other_time = runs.reader_time if mode == "reader" else runs.writer_time
    delay = min(1.5, max(0.4, 0.25 + other_time))
    start = time.monotonic()
    deadline = start + 2 * delay + 3 * LIMIT
    os.makedirs(work + ".tmp")
    os.makedirs(work + ".tmp2")
    w = _start(["strace", "-f", "-qqq", "-o", trace, "-e", "trace=" + call, "-e",
                "inject=%s:delay_enter=%d:when=%d" % (call, int(delay * 1e6), k), "--"] + w_argv, work,
               dict(w_env, TMPDIR=work + ".tmp"), log + ".w")
    paused = False
    while not paused and w.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
        paused = any(n >= k for (_, c), n in _counts(trace).items() if c == call)
    shown = " ".join(w_argv) + "\n"
    if not paused:
        status = _finish(w, deadline)
        return False, what, "the writer never paused at its %s %d (ended with %s; its clean run made it)\n%s" % (
            call, k, status, shown)
    o = _start(o_argv, work, dict(o_env, TMPDIR=work + ".tmp2"), log + ".o", log + ".oerr")
    w_status, o_status = _finish(w, deadline), _finish(o, deadline)
    timings.append((time.monotonic() - start, what))
    w_said = _read(log + ".w")
    o_out = _read(log + ".o")
    o_said = o_out + _read(log + ".oerr")
    traced = _read(trace)
    w_pids = {int(p) for p in re.findall(r"^(\d+) ", traced, re.M)}
    shown += " ".join(o_argv) + "\n"
    detail = "%swriter: status %s:\n%s\n%s: status %s:\n%s" % (shown, w_status, w_said[-1200:], other, o_status,
                                                               o_said[-1200:])
    if w_status is None or o_status is None:
        return False, what, "still running after %.0f s\n%s" % (deadline - start, detail)
    # The tracer marks the call it held back: without the mark the two never met.
    if "(DELAYED)" not in traced:
        return False, what, "the tracer did not hold the writer back at its %s %d\n%s" % (call, k, detail)
    if mode == "reader":
        drop = lambda files: {p: d for p, d in files.items() if p not in runs.reader_files}
        now = drop(_contents(work))
        problems = []
        if w_status != runs.status:
            problems.append("the writer ended with %d, alone with %d" % (w_status, runs.status))
        files = _differs(now, drop(runs.alone), runs.unstable)
        if files:
            before = drop(runs.before)
            kind = lambda p: ("missing" if p not in now else "new" if p not in before else
                              "old" if not _differs({p: now[p]}, {p: before[p]}, runs.unstable) else "other")
            problems.append("the files are %s: %s" % (
                "the old ones" if not _differs(now, before, runs.unstable) else "neither the old nor the new ones",
                ", ".join("%s %s" % (p, kind(p)) for p in files[:8])))
        result = _reader_result(pair, twins, work, o_status, o_out, o_said)
        if result not in (runs.old_result, runs.new_result) and not (o_status != 0 and _says_pid(o_said, w_pids)):
            problems.append("the reader's result is neither its result against the old files nor against the new"
                            " ones%s" % (" (it refused without naming the writer's process)" if o_status else ""))
        return not problems, what, "; ".join(problems) + "\n" + detail
    now = _contents(work)
    serial = _differs(now, runs.twice, runs.unstable)
    one = _differs(now, runs.alone, runs.unstable)
    # As run one after the other: the files of two runs, each ending as the first or the second
    # of them (the second run of an update that refuses a database already updated may instead
    # have done the same update beside the first), one of them as the writer alone.
    ends = {runs.status, runs.second}
    both = w_status in ends and o_status in ends and runs.status in (w_status, o_status)
    first_refused = o_status == runs.status and w_status != 0 and _says_pid(w_said, {o.pid})
    second_refused = w_status == runs.status and o_status != 0 and _says_pid(o_said, w_pids)
    if (both and not serial) or ((first_refused or second_refused) and not one):
        return True, what, ""
    if both:
        why = "both ended as run one after the other (%d, %d), but the files are %s: %s" % (
            w_status, o_status, "one run's (the other's work is lost)" if not one else "not theirs",
            ", ".join(serial[:8]))
    elif first_refused or second_refused:
        why = "one refused naming the other, but the files are not the other's: %s" % ", ".join(one[:8])
    else:
        why = ("the two ended with %d and %d; run one after the other they end with %d and %d, and one that "
               "refuses names the other's process" % (w_status, o_status, runs.status, runs.second))
    return False, what, why + "\n" + detail


def two_at_once_cases(rows, everything, bin_dir, fixtures, scratch, pool, twins):
    """The paused cases of every pair, and a line per writer saying what it is paired with and how
    many renames it has (and how many are paused, when they are bounded)."""
    pairs = two_at_once_pairs(rows, everything)
    # A row whose outputs are of the kind of another row's database files writes them in its clean
    # run: finding no pair then means the finding itself broke.
    writers = [w.name for w in rows if any(same_kind(o.path, i) for o in w.outputs for r in everything if r is not w
                                           for i in database_inputs(r))]
    if not pairs and writers:
        return [], ["FAIL two at once: no row found that replaces files another row reads (%s writes them)" %
                    writers[0]]
    prepared = list(pool.map(lambda x: prepare_pair(x[1], bin_dir, fixtures, os.path.join(scratch, "%03d" % x[0]),
                                                    twins), enumerate(pairs)))
    cases, notes = [], []
    for pair, runs in zip(pairs, prepared):
        if isinstance(runs, str):
            notes.append("FAIL two at once: %s with %s: %s" % (pair.writer.name, pair.reader.name, runs))
            continue
        points = two_points(runs.renames)
        total = sum(runs.renames.values())
        same_files = not _differs(runs.alone, runs.before, runs.unstable)
        notes.append("two at once: %s: %d renames%s, read by %s%s" % (
            pair.writer.name, total, "" if len(points) == total else ", %d of them paused, spread evenly" % len(points),
            pair.reader.name, " (which it makes where they are missing)" if runs.fresh else
            " (the old files are the new ones)" if same_files else
            " (whose result is the same on the old files and the new)" if runs.old_result == runs.new_result else ""))
        cases += [(pair, runs, mode, call, k) for call, k in points for mode in ("reader", "writer")]
        cases.append((pair, runs, "beside", None, 0))
    return cases, notes


# The programs of the build's bin folder that the table leaves out, each with its reason.
NOT_IN_TABLE = {
    "orvan-engine": "a run's request, records and stage files have their own tests (engine_*)",
    "jarlauncher": "starts the Java runtime kept beside it on the jar kept there; writes nothing of its own",
    "searchshim": "starts the nucleotide search program kept beside it; writes nothing of its own",
    "optbridge": "starts the submission-file tool kept beside it and copies the report that tool writes beside "
                 "its -i file: nothing runs without that tool",
}
# The programs whose help lists no subcommand though they have some (each subcommand's own help
# is read).
SUBCOMMANDS = {"refhits": ("index", "cmp", "seq2fasta", "db", "update", "shm", "dist", "trim", "merge")}
# The words that ask a program or a subcommand for its help.
HELP = {"refhits": "-h"}
# Options and positional arguments whose help reads as if they named a file but which name none
# (or name a file no run may give), keyed by (program, subcommand, name): the reason.
PROGRAM = "names a program to start, not a file the run reads or writes"
SCRATCH = "a folder for the run's own temporary files, not an input or an output of the run"
FORMAT = "a format's name"
NUMBER_VALUE = "a number"
NAMED_FROM_PREFIX = "a switch or a setting: the file it asks for is named from the -o prefix (a row's output)"
NO_FILE = {
    **{("annotwell", "", o): PROGRAM for o in ("--lsearchp-bin", "--makelsearchdb-bin", "--cmscan-bin", "--minced-bin",
                                               "--signalp-bin", "--tbl2asn-bin")},
    **{("asmqual", "", o): "refused: this version takes no reads" for o in ("--pe1", "--pe2", "--single")},
    ("contigscreen", "", "--db"): "a database's name, looked up below --datadir (whose files the rows list)",
    ("contigscreen", "", "--lsearch"): PROGRAM,
    ("genecall", "", "--output-format"): FORMAT,
    ("makelsearchdb", "", "--dbtype"): "the kind of the sequences (nucl or prot)",
    ("cardmatch", "main", "-t"): "the kind of the input (contig or protein)",
    **{(p, "", "--outfmt"): FORMAT for p in ("lsearchn", "lsearchp", "lsearchx", "tlsearchn")},
    ("makelsearchdb", "", "--max_file_sz"): "a volume's size",
    ("markerhunt", "", "--lsearch_bin"): "a folder of programs to start (the searches run in process)",
    ("molbench", "convert", "--thresh-B-in-n-most-common"): NUMBER_VALUE,
    **{("molbench", s, o): FORMAT for s in ("sana", "scat") for o in ("--in-format", "--out-format")},
    ("molbench", "subseq", "--gtf-tag"): "the name of a GTF attribute",
    ("mutscan", "", "-s"): "a species' name, a folder below -p (whose files the row lists)",
    ("mutscan", "", "--m_p"): PROGRAM,
    **{("protscan", s, o): v for s in ("lsearchp", "lsearchx")
       for o, v in (("--query-cover", NUMBER_VALUE), ("--outfmt", FORMAT))},
    ("readlens", "", "--format"): FORMAT,
    **{("readlens", "", o): "accepted and not read, as its help says" for o in ("--contaminants", "--adapters")},
    **{("readscrub", "", o): "a sequence" for o in ("--adapter-sequence", "--adapter-sequence-r2")},
    ("readscrub", "", "--report-title"): "a title",
    **{("readscrub", "", o): NUMBER_VALUE + " (the parts are named from -o)"
       for o in ("--split", "--split-by-lines", "--split-prefix-digits")},
    **{("refhits", "", o): NAMED_FROM_PREFIX for o in ("-ef", "-vcf", "-sam", "-nc", "-na", "-nf", "-matrix", "-a")},
    ("refhits", "", "-shm"): "a shared memory setting",
    ("refhits", "", "-k"): "a k-mer size",
    ("refhits", "index", "-ME"): "a switch",
    ("refhits", "index", "-Sparse"): "a prefix of the k-mers kept",
    ("refhits", "dist", "-f"): "output flags, a number",
    ("reportfold", "", "--template"): "a built-in template's name",
    ("seqtyper", "", "--label"): "a label written in place of the file's name",
    **{("taxsorter", "", o): "refused: not in this version" for o in ("--classified-out", "--unclassified-out")},
    ("taxsorter-demodb", "", "[READS_PER_TAXON]"): NUMBER_VALUE,
    **{("protscan", s, o): "refused: the subcommand does nothing in this version (its message says so)"
       for s, options in (("lsearchx", ("--db", "--query", "--out")), ("getseq", ("--in", "--out")),
                          ("dbinfo", ("--db",)), ("view", ("--psa", "--out"))) for o in options},
    ("makelsearchdb", "", "--logfile"): "accepted and ignored: nothing is written there",
    **{("molbench", s, "[ARGS]..."): "reads no file: it prints its own text" for s in ("version", "genautocomplete")},
    ("molbench", "fish", "--query-sequences"): "sequences given on the command line",
    **{("molbench", s, "--comment-line-prefix"): "the text that begins a comment line" for s in ("tab2fx",
                                                                                                "merge-slides")},
    ("readscrub", "", "--umi-prefix"): "a text put before the UMI in the reads' names",
    ("molbench", "pair", "[ARGS]..."): "refused: its files are named by -1 and -2 (its message says so)",
    ("molbench", "watch", "--img"): "refused: not in this version (its message says so)",
    **{("refhits", "dist", o): 'refused by every run here ("native C export memory requires Linux x86_64")'
       for o in ("-t_db", "-o")},
}

OPTION_LINE = re.compile(r"^[#\s]+((?:-{1,2}[A-Za-z0-9][\w-]*(?:\s*,\s*|\s+))*-{1,2}[A-Za-z0-9][\w-]*)(.*)$")
METAVAR = re.compile(r"^ (<[^>]+>|[A-Z][A-Z0-9_:.\[\]-]*(?:=\S*)?)(?=\s|$|\.\.\.)")
NUMBER = re.compile(r"^(<int>|<float>|INT|UINT|FLOAT|REAL|NUM|[A-Z_]*THREADS(=\S*)?|[A-Z_]+=-?[0-9.]+|[A-Z_]+:(INT|UINT|FLOAT).*"
                    r"|.*:UINT|INT:.*)$")
FILE_NAME_WORDS = re.compile(r"(out|file|fichier|dir|db|path|fasta|fastq|gff|gtf|bed|json|xml|primer|adapter|read[12]"
                             r"|index[12]$|query|input|tmp|template|kaptive|psa|report|^in[12]?$)", re.I)
# A placeholder that is a file's kind on its own ("-r <REF>", "--hmms HMMS"); as a word of a longer
# name it names a number or a switch ("<MAX_REF_NUMBER>", "-ref_fsa").
FILE_VALUE = re.compile(r"^<?(ref|hmms?)>?$", re.I)
FILE_WORDS = re.compile(r"\b(files?|filenames?|fichiers?|folder|dossier|directory|répertoire|dir|path|chemin|fast[aq]|lectures"
                        r"|to write)\b", re.I)
# Where a help shows no placeholder for an option's value, the looser words count too.
LOOSE_FILE_WORDS = re.compile(r"\b(input|output|prefix|db|database)", re.I)
# An option or a placeholder that ends in "prefix" ("--prefix PREFIX", "--by-part-prefix
# <BY_PART_PREFIX>"): the value begins names of files. A prefix of other text ("--umi-prefix")
# is left out with its reason.
PREFIX_WORD = re.compile(r"prefix(es)?$", re.I)


class Option:
    def __init__(self, names, value, names_file, metavar="", desc=""):
        self.names, self.value, self.names_file = names, value, names_file
        self.label = max(names, key=len)
        # The placeholder and the description, as the help gives them.
        self.metavar, self.desc = metavar, desc


def parse_help(text, words):
    """The options and the positional arguments of one help text (`words`: the program and its
    subcommand as a usage line names them)."""
    lines = text.split("\n")
    found = []
    for n, line in enumerate(lines):
        m = OPTION_LINE.match(line)
        if not m:
            continue
        names = re.split(r"\s*,\s*|\s+", m.group(1).strip())
        rest = m.group(2)
        if rest.startswith("="):  # "--out=<FILE>", "--out=FILE": the placeholder joined to the name
            rest = " " + rest[1:]
        v = METAVAR.match(rest)
        metavar = v.group(1) if v else ""
        desc = rest[v.end():] if v else rest
        if n + 1 < len(lines) and lines[n + 1].startswith("      ") and not OPTION_LINE.match(lines[n + 1]):
            desc += " " + lines[n + 1].strip()  # a description on its own line
        found.append((names, metavar, desc))
    shows_values = any(metavar for _, metavar, _ in found) or bool(re.search(r"^Options:", text, re.M))
    options = []
    for names, metavar, desc in found:
        if set(names) & {"-h", "--help", "-V", "--version"}:
            continue
        value = bool(metavar) or not shows_values
        words_of = [w for x in names + [metavar] for w in re.split(r"[-_<>\s]+", x) if w]
        prefix = any(PREFIX_WORD.search(x.split("=")[0].strip("<>")) for x in names + [metavar] if x)
        names_file = value and not NUMBER.match(metavar) and bool(
            any(FILE_NAME_WORDS.search(w) for w in words_of) or FILE_VALUE.match(metavar) or FILE_WORDS.search(desc) or
            (metavar and prefix) or (not shows_values and LOOSE_FILE_WORDS.search(desc)))
        options.append(Option(names, value, names_file, metavar, desc))
    positionals = []
    for line in lines:
        # A usage line: "Usage: ...", "% ...", or indented below a heading (never a description).
        t = re.sub(r"^\s*(usage\s*:?|%)\s*", "", line, flags=re.I)
        if t == line and not line.startswith(" "):
            continue
        tokens = re.findall(r"\[[^\]]*\](?:\.\.\.)?|<[^>]*>(?:\.\.\.)?|\S+", t)
        if not tokens or os.path.basename(tokens[0]) != words[0] or tokens[1:len(words)] != words[1:]:
            continue
        mine, after_option = [], False
        for tok in tokens[len(words):]:
            if tok.startswith("#"):
                break
            inner = tok.strip("[]<>.").strip()
            if tok.startswith("-") or inner.startswith("-"):
                after_option = True
                continue
            if after_option and tok.startswith("<"):
                continue  # the option's value
            after_option = False
            if not re.search(r"option|switch|flag|command", inner, re.I):
                mine.append(tok)
        positionals = max(positionals, mine, key=len)
    return options, positionals


def interfaces_of(bin_dir, programs):
    """program -> subcommand ("" for the program itself, None for the options every subcommand
    takes) -> (options, positional arguments), from the programs' own help."""
    out = {}
    for program in programs:
        ask = HELP.get(program, "--help")
        top = run([os.path.join(bin_dir, program), ask], bin_dir)[1]
        options, positionals = parse_help(top, [program])
        subs = list(SUBCOMMANDS.get(program, ()))
        listed = re.search(r"^(?:Commands|Subcommands):\n((?:  \S.*\n?)+)", top, re.M)
        if listed:
            subs += [line.split()[0] for line in listed.group(1).split("\n") if line.strip()]
        mine = {"": (options, positionals)}
        if listed:
            # A listed subcommand's help repeats the program's own options: they are the program's.
            mine = {None: (options, []), "": ([], positionals)}
        for sub in subs:
            text = run([os.path.join(bin_dir, program), sub, ask], bin_dir)[1]
            sub_options, sub_positionals = parse_help(text, [program, sub])
            shared = {frozenset(o.names) for o in mine.get(None, ([], []))[0]}
            mine[sub] = ([o for o in sub_options if frozenset(o.names) not in shared], sub_positionals)
        out[program] = mine
    return out


def command_of(row, interfaces):
    """The program and the subcommand ("" for none) a row runs."""
    program = os.path.basename(row.argv[0])
    subs = interfaces.get(program, {})
    return program, row.argv[1] if len(row.argv) > 1 and row.argv[1] in subs and row.argv[1] else ""


def names_row_file(row, value):
    """Whether a word of a row's command line names one of its inputs or outputs, or their folder or
    their prefix (the word begins the path or the file name, up to a folder's end, a dot or an
    underscore: "res" of "res.aln", "out" of "out/report.txt", "pp_" of "parts/pp_001.fa", not "c"
    of "contigs.fa")."""
    if "{IN:" in value or "{OUT:" in value:
        return True
    if not value or value.startswith("-"):
        return False
    value = value.rstrip("/")
    for x in row.inputs + row.outputs:
        for name in (x.path, os.path.basename(x.path)):
            if name.startswith(value) and (len(name) == len(value) or value[-1] in "._" or name[len(value)] in "/._"):
                return True
    return False


def coverage(rows, interfaces, executables, no_file=None):
    """What the table leaves out: each a line naming the program, the subcommand and the option or
    argument that names a file no row lists, or the executable neither in the table nor excluded."""
    no_file = NO_FILE if no_file is None else no_file
    problems = []
    in_table = {os.path.basename(r.argv[0]) for r in rows}
    for e in executables:
        if e not in in_table and e not in NOT_IN_TABLE:
            problems.append("%s: an installed program that is neither in the table nor excluded with its reason" % e)
    for program, subs in sorted(interfaces.items()):
        for sub, (options, positionals) in subs.items():
            mine = [r for r in rows if command_of(r, interfaces) == (program, sub)] if sub is not None else \
                [r for r in rows if command_of(r, interfaces)[0] == program]
            where = program + (" " + sub if sub else "")
            for o in options:
                if not o.names_file or any((program, sub or "", n) in no_file for n in o.names):
                    continue
                if not any(names_row_file(r, v) for r in mine for v in option_values(r, o.names)):
                    problems.append("%s: option %s names a file that no row lists" % (where, o.label))
            takes_value = {n for o in options + subs.get(None, ([], []))[0] if o.value for n in o.names}
            for k, p in enumerate(positionals):
                if (program, sub or "", p) in no_file:
                    continue
                if not any(len(a) > k and names_row_file(r, a[k]) for r in mine for a in [positional_words(r, sub,
                                                                                                         takes_value)]):
                    problems.append("%s: argument %d (%s) names a file that no row lists" % (where, k + 1, p))
    return problems


def option_values(row, names):
    for k, a in enumerate(row.argv):
        for n in names:
            if a == n and k + 1 < len(row.argv):
                yield row.argv[k + 1]
            elif a.startswith(n + "="):
                yield a[len(n) + 1:]


def positional_words(row, sub, takes_value):
    words, skip = [], False
    for a in row.argv[2 if sub else 1:]:
        if skip:
            skip = False
        elif a.startswith("-") and len(a) > 1:
            skip = a in takes_value
        else:
            words.append(a)
    return words


# What a program prints on its standard output must reach it: its help (each subcommand's too)
# into a full device ends non-zero, naming the standard output, never with status 0 and the help
# lost, never by a signal. A help that does not end with 0 and some text into a pipe is no help of
# the program's own (an adapter passes the word to the program it starts): not checked.
def help_into_full(bin_dir, executables, interfaces):
    if not os.path.exists("/dev/full"):
        print("note: no /dev/full: the help is not written into a full device")
        return []
    problems = []
    for program in executables:
        ask = HELP.get(program, "--help")
        for sub in [""] + [s for s in interfaces.get(program, {}) if s]:
            argv = [os.path.join(bin_dir, program)] + ([sub] if sub else []) + [ask]
            what = " ".join([program] + argv[1:])
            opened = run(argv, bin_dir)
            if opened is None or opened[0] != 0 or not opened[1]:
                continue
            with open("/dev/full", "wb") as full:
                try:
                    p = subprocess.run(argv, cwd=bin_dir, stdin=subprocess.DEVNULL, stdout=full,
                                       stderr=subprocess.PIPE, timeout=LIMIT, start_new_session=True)
                except subprocess.TimeoutExpired:
                    problems.append("%s: its help into a full device still running after %d s" % (what, LIMIT))
                    continue
            said = p.stderr.decode(errors="replace")
            if p.returncode < 0:
                problems.append("%s: its help into a full device ended by signal %d" % (what, -p.returncode))
            elif p.returncode == 0:
                problems.append("%s: exit 0 with its help written into a full device" % what)
            elif not any(x in said for x in ("standard output", "sortie standard")):
                problems.append("%s: its help into a full device refused without naming the standard output: %s" %
                                (what, said[-300:]))
    return problems


def self_check(rows, interfaces, executables):
    """The coverage check itself: every option by which a row names one of its files, taken out
    of the rows of its command, and the first row's program taken out of the table, must be
    reported (an option the help check does not see as naming a file would go unnoticed once its
    row is gone)."""
    problems = []
    before = set(coverage(rows, interfaces, executables))
    def taking_value(command, name):
        """Whether the command's help gives the option a value, and whether every subcommand of
        the program takes it (then a row of any of them covers it)."""
        subs = interfaces.get(command[0], {})
        for sub, shared in ((command[1], False), (None, True)):
            if any(o.value and name in o.names for o in subs.get(sub, ([], []))[0]):
                return True, shared
        return False, False

    # The options by which a row names its files: by a file of its own ({IN:..}, {OUT:..}), or by a
    # bare word (a folder, a prefix, a database) that begins the path of one of its files.
    named = sorted({(command_of(r, interfaces), a) for r in rows for a, b in zip(r.argv, r.argv[1:])
                    if a.startswith("-") and names_row_file(r, b)})
    for command, option in named:
        value, shared = taking_value(command, option)
        if not value:
            continue  # a switch before a positional argument
        if (command[0], "" if shared else command[1], option) in NO_FILE:
            continue  # its word names a file of the row, but the option is left out with its reason

        def without(r):
            mine = command_of(r, interfaces)[0] == command[0] if shared else command_of(r, interfaces) == command
            if not mine or option not in r.argv:
                return r
            k = r.argv.index(option)
            return Row(r.name, r.argv[:k] + r.argv[k + 2:], r.files, r.inputs, r.outputs)

        found = set(coverage([without(r) for r in rows], interfaces, executables)) - before
        where = command[0] if shared else " ".join(command).strip()
        if not any(p.startswith(where + ": option ") for p in found):
            problems.append("the coverage check does not report %s taken out of %s's rows" % (option, where))
    program = command_of(rows[0], interfaces)[0]
    found = coverage([r for r in rows if os.path.basename(r.argv[0]) != program], interfaces, executables)
    if not any(p.startswith(program + ": an installed program") for p in found):
        problems.append("the coverage check does not report %s taken out of the table" % program)
    return problems


# An output option, read from a help: an option that names a file (and is not in NO_FILE) whose
# name or placeholder holds a word that begins or ends in "out" ("--out2", "--outdir", "OUT_PATH",
# "--tblout"), or whose description says the run writes there: it outputs, writes, saves or
# stores there, or it is a report, a destination, a "sortie" ("écrire", "rapport") — unless the
# description names where the file comes from ("from DIR's assembly": an input that the run
# writes something of). An option whose help has none of these is not told apart from an input
# (an empty description, a bare "--file", "--db" or "-prefix"): output_alone_unread lists them.
OUTPUT_NAME_WORD = re.compile(r"^out|out$", re.I)
OUTPUT_WORDS = re.compile(r"\b(output|outputs|write|writes|written|save|store|report|sortie|écrire|rapport|"
                          r"destination)\b", re.I)
SOURCE_WORDS = re.compile(r"\bfrom\b", re.I)


def output_options(program, sub, options):
    """The options of one help that name an output of the run."""
    found = []
    for o in options:
        if not o.names_file or any((program, sub or "", n) in NO_FILE for n in o.names):
            continue
        words = [w for x in o.names + [o.metavar] for w in re.split(r"[-_<>=\s\[\]]+", x) if w]
        if any(OUTPUT_NAME_WORD.search(w) for w in words) or (OUTPUT_WORDS.search(o.desc) and
                                                              not SOURCE_WORDS.search(o.desc)):
            found.append(o)
    return found


def commands_outputs(interfaces, bin_dir):
    """(program, subcommand) -> the output options its help lists, those of its program's shared
    options that the subcommand's own help lists too (a subcommand may take none of them)
    included."""
    out = {}
    for program, subs in interfaces.items():
        shared = output_options(program, None, subs.get(None, ([], []))[0])
        for sub, (options, _) in subs.items():
            if sub is None:
                continue
            mine = shared
            if shared and sub:
                text = run([os.path.join(bin_dir, program), sub, HELP.get(program, "--help")], bin_dir)[1]
                listed = {n for o in parse_help(text, [program, sub])[0] for n in o.names}
                mine = [o for o in shared if set(o.names) & listed]
            out[(program, sub)] = mine + output_options(program, sub, options)
    return out


def output_alone_cases(rows, interfaces, outputs):
    """Each output option of each row's command (`outputs`: commands_outputs), to be given alone
    (the row's other output options taken out) to the row's run: (row, the option, the row's argv
    without the other outputs, the value the option is given)."""
    cases = []
    for row in rows:
        mine = outputs.get(command_of(row, interfaces), [])
        names = {n for o in mine for n in o.names}
        argv, given, skip = [], {}, False
        for k, a in enumerate(row.argv):
            if skip:
                skip = False
                continue
            name = a.split("=", 1)[0]
            if name in names and a.startswith("-"):
                given[name] = a.split("=", 1)[1] if "=" in a else row.argv[k + 1] if k + 1 < len(row.argv) else ""
                skip = "=" not in a
                continue
            argv.append(a)
        for o in mine:
            # The row's own value (a name the program takes for it); a new name where the row gives none.
            value = next((given[n] for n in o.names if n in given), "alone_%s" % o.label.lstrip("-").replace("-", "_"))
            cases.append((row, o, argv, value))
    return cases


def output_alone_unread(rows, interfaces, outputs):
    """The options by which rows name an output ({OUT:...}) whose help does not tell them from an
    input, so that no output-alone case covers them: (command, option)."""
    found = set()
    for row in rows:
        command = command_of(row, interfaces)
        names = {n for o in outputs.get(command, []) for n in o.names}
        for a, b in zip(row.argv, row.argv[1:]):
            if a.startswith("-") and "{OUT:" in b and a not in names:
                found.add((" ".join(command).strip(), a))
    return sorted(found)


def run_output_alone(bin_dir, fixtures, scratch, n, row, option, argv, value):
    """One output option given alone to the row's run: refused (non-zero exit, never a signal), or
    completed with that output written (made or replaced): a file or folder at the name given, below
    it, or whose name holds it (a prefix, a numbered part), anywhere in the run's folder. An empty
    file counts as written."""
    what = "%s: output option %s given alone" % (row.name, option.label)
    work = os.path.join(scratch, "%04d" % n)
    mark = re.match(r"^\{(?:IN|OUT):(.*)\}$", value)
    plain = mark.group(1) if mark else value
    subst = lay_out(row, fixtures, work, own=(plain,))
    before, contents = paths_under(work), files_under(work)
    words, _ = command(Row(row.name, argv + [option.label, plain], row.files, row.inputs, row.outputs, row.env), bin_dir,
                       fixtures, subst)
    env = command(row, bin_dir, fixtures, subst)[1]
    late, status, said, detail = timed_case(words, work, env, what)
    if late:
        return late
    if status < 0:
        return False, what, "ended by signal %d\n%s" % (-status, detail)
    if status != 0:
        return True, what, ""
    # Made anew, or replaced where it lies (an output that is also the run's input).
    made = [os.path.relpath(p, work) for p in paths_under(work) - before] + [
        os.path.relpath(p, work) for p, d in files_under(work).items() if p in contents and contents[p] != d]
    name = plain.rstrip("/")
    written = any(p == name or p.startswith(name) or os.path.basename(name) in os.path.basename(p) for p in made)
    return written, what, "exit 0 and nothing written at %s (nor a name made from it)\n%s" % (plain, detail)


# Each output a row's command line names (a word of its own, or an option's value after "=") named
# instead as the standard output: written through the descriptor, in place. Into a pipe (the
# run's standard output as the cases take it): exit 0; and into a file opened for appending (as
# `>> acc.txt` gives it): exit 0, with the file's earlier bytes kept and the output after them (a
# new file renamed over it lost them). Or refused naming the name, for an output that must be a
# file (one read back, a database), never by "No such file or directory" (the name followed to a
# pipe of no name, a temporary made beside it). Each word a row's outputs are named after (a
# prefix: "<word>.res", "<word>_int.fq") named instead as a device (a private one, in the case's
# folder): refused naming it, nothing made from it ("/dev/stdout.fq" was made in /dev).
DESCRIPTOR_WAYS = ("into a pipe", "appended to a file")
PREVIOUS = b"PREVIOUS\n"


def named_output_words(row):
    """The words of a row's command line that name one of its outputs: (word, output path)."""
    found = []
    for a in row.argv:
        value = re.sub(r"^\{OUT:(.*)\}$", r"\1", a.split("=", 1)[-1])
        for o in row.outputs:
            if (o.arg and a.split("=", 1)[-1] == "{OUT:%s}" % o.path) or (not o.arg and value == o.path):
                found.append((a, o.path))
    return found


def prefix_words(row):
    """The words of a row's command line that its outputs are named after, with a dot or an
    underscore after them (a prefix), that are neither an output, an input nor an option."""
    paths = {o.path for o in row.outputs} | {i.path for i in row.inputs}
    found = []
    for a in row.argv[1:]:
        if a.startswith(("-", "{")) or a in paths or "=" in a or a in found:
            continue
        if any(o.path.startswith((a + ".", a + "_")) for o in row.outputs):
            found.append(a)
    return found


def descriptor_cases(rows, device_ok):
    cases = [(row, word, path, way) for row in rows for word, path in named_output_words(row) for way in
             DESCRIPTOR_WAYS]
    if device_ok:
        cases += [(row, word, None, "a prefix naming a device") for row in rows for word in prefix_words(row)]
    return cases


def run_descriptor(bin_dir, fixtures, scratch, n, row, word, path, way, twins):
    what = "%s: %s named /dev/stdout, %s" % (row.name, path, way) if path else "%s: the prefix %s as %s" % (
        row.name, word, way)
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work)
    if path is None:
        device = os.path.join(work, "pfx.dev")
        os.mknod(device, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
        argv, env = command(row, bin_dir, fixtures, subst, {word: device})
        before = paths_under(work)
        late, status, said, detail = timed_case(argv, work, env, what)
        if late:
            return late
        made = sorted(os.path.relpath(p, work) for p in paths_under(work) - before if "pfx.dev" in p)
        ok = status > 0 and "pfx.dev" in said and not made
        return ok, what, ("names made from the prefix: %s\n" % ", ".join(made) if made else
                          "not refused naming the prefix\n") + detail
    replaced = (word.split("=", 1)[0] + "=" if "=" in word else "") + "/dev/stdout"
    argv, env = command(row, bin_dir, fixtures, subst, {word: replaced})
    appended = os.path.join(work, "appended.txt")
    start = time.monotonic()
    if way == DESCRIPTOR_WAYS[0]:
        r = run(argv, work, env)
    else:
        with open(appended, "wb") as f:
            f.write(PREVIOUS)
        full_env = dict(os.environ, **(env or {}))
        with open(appended, "ab") as out:
            p = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                                 env=full_env, start_new_session=True)
            try:
                r = p.returncode, p.communicate(timeout=LIMIT)[1].decode(errors="replace")
                r = p.returncode, r[1]
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.communicate()
                r = None
    timings.append((time.monotonic() - start, what))
    shown = " ".join(argv) + "\n"
    if r is None:
        return False, what, "still running after %d s:\n%s" % (LIMIT, shown)
    status, said = r
    detail = shown + "status %d:\n%s" % (status, said[-1500:])
    if status < 0:
        return False, what, "ended by a signal\n" + detail
    if status != 0:
        refused = "/dev/stdout" in said and "No such file or directory" not in said
        return refused, what, "not written into the standard output\n" + detail
    if way == DESCRIPTOR_WAYS[0]:
        return True, what, ""
    with open(appended, "rb") as f:
        data = f.read()
    if not data.startswith(PREVIOUS):
        return False, what, "the file appended to lost its earlier bytes\n" + detail
    # The plain run's output, where both plain runs wrote it alike, tells whether any byte was due.
    expected = twins.of(row).get(path)
    empty = result_digest(b"", path)
    if expected is not None and expected != empty and len(data) == len(PREVIOUS):
        return False, what, "nothing appended after the earlier bytes\n" + detail
    return True, what, ""


# The table runs in parts, each a test of its own (the top CMakeLists.txt registers one per part that
# `--parts` lists), so that ctest spreads them over the cores there are and none nears its time
# limit on two cores. A part runs every case of its rows, of every kind (a kind added later runs in
# every part, over its rows); a row belongs to the first part that names its program, each of a
# part's shares taking every n-th of that part's rows in the table's order; a row of a program that
# no part names runs in the last part, which names none. The part COVERAGE checks the table against
# the programs' help. Each part's seconds: its run on two cores (taskset, ctest -j 2), its ctest COST.
# (name, programs, shares, seconds of each share)
PARTS = (
    ("graphasm-driver", ("graphasm-driver",), 2, 80),
    ("graphasm-bin", ("graphasm-bin",), 3, 70),
    ("refhits", ("refhits",), 3, 65),
    ("annotwell", ("annotwell",), 1, 42),
    ("asmqual", ("asmqual",), 1, 51),
    ("molbench", ("molbench",), 1, 42),
    ("cardmatch", ("cardmatch", "taxsorter-demodb"), 1, 51),
    ("reads", ("readscrub", "readlens"), 1, 47),
    ("reportfold", ("reportfold", "mutscan"), 1, 41),
    ("others", (), 1, 56),
)
COVERAGE, COVERAGE_SECONDS = "coverage", 3


def part_names():
    """Every part's name and seconds."""
    found = [(COVERAGE, COVERAGE_SECONDS)]
    for name, _, shares, seconds in PARTS:
        found += [(name if shares == 1 else "%s-%d" % (name, k + 1), seconds) for k in range(shares)]
    return found


def rows_of_part(everything, part):
    """The rows of a part (none for COVERAGE), or None for a name that is no part's."""
    if part == COVERAGE:
        return []
    program = lambda row: os.path.basename(row.argv[0])
    named = set()  # the programs of the parts before
    for name, programs, shares, _ in PARTS:
        mine = [r for r in everything if program(r) not in named and (not programs or program(r) in programs)]
        named |= set(programs)
        for k in range(shares):
            if part == (name if shares == 1 else "%s-%d" % (name, k + 1)):
                return mine[k::shares]
    return None


class Scratch:
    """A run's scratch folder: at a name known for each build and part in the temporary folder
    ("program files test <build's digest>/<part>"), held under a lock and emptied before the run
    uses it, so that a run killed where it could not clean up (ctest's time limit kills with
    SIGKILL on some platforms) leaves nothing past the next run of its part; removed at the end,
    and on SIGTERM and SIGINT (which end the run: the cases running finish, those waiting are
    dropped). Its real path: the tracer gives each descriptor's so."""

    def __init__(self, bin_dir, part):
        root = os.path.join(os.path.realpath(tempfile.gettempdir()), "program files test " +
                            hashlib.sha256(os.path.realpath(bin_dir).encode()).hexdigest()[:12])
        os.makedirs(root, exist_ok=True)
        self.path = os.path.join(root, part)
        # One run of a part of a build at a time: a second one waits for the first.
        self.lock = os.open(self.path + ".lock", os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.remove()
        os.makedirs(self.path)
        for s in (signal.SIGTERM, signal.SIGINT):
            signal.signal(s, self._stop)

    @staticmethod
    def _stop(signum, frame):
        # Once: the clean-up that follows is not to be cut short by a second signal.
        for s in (signal.SIGTERM, signal.SIGINT):
            signal.signal(s, signal.SIG_IGN)
        raise SystemExit("program-files: stopped by signal %d, its scratch folder removed" % signum)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def removed_after(scratch, n, case):
    """A case run, then its files removed (its folder and those beside it named after its number):
    its verdict is all that stays, and the temporary folder holds the cases running, not all."""
    try:
        return case()
    finally:
        stem = glob.escape(os.path.join(scratch, "%04d" % n))
        for path in glob.glob(stem) + glob.glob(stem + ".*") + glob.glob(stem + "-*"):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)


# A file-size limit (the shell's "ulimit -f"): every row run with each file it writes limited to
# FSIZE_LIMIT bytes, in a fresh folder and over the outputs of an earlier run. A write past the
# limit is a write error (the programs ignore SIGXFSZ): never a signal, a run that could not write
# all its bytes ends non-zero saying why, it leaves no staged file (a temporary, a part file, a
# staging folder, a lock of its own that a clean run does not leave) and every earlier output as it
# was; a run that completes gives the plain run's result.
FSIZE_LIMIT = 16 * 1024
FSIZE_WAYS = ("in a fresh folder", "over an earlier run's outputs")


def file_limit_cases(rows):
    return [(row, way) for row in rows for way in FSIZE_WAYS]


def _limited_files(folder, before=None):
    """The regular files below a folder that the run wrote (none of `before`, by digest) and that
    reached the limit: a write that was cut there."""
    return sorted(p for p, d in folder_files(folder).items() if (before or {}).get(p) != d and
                  os.path.getsize(os.path.join(folder, p)) >= FSIZE_LIMIT)


def run_file_limit(bin_dir, fixtures, scratch, n, row, way, twins):
    what = "%s: files limited to %d bytes, %s" % (row.name, FSIZE_LIMIT, way)
    # What a clean run leaves beside its outputs (a kept lock, an index), in a folder of its own.
    clean = os.path.join(scratch, "%04d.clean" % n)
    argv, env = command(row, bin_dir, fixtures, lay_out(row, fixtures, clean))
    os.makedirs(clean + ".tmp")
    r = run(argv, clean, dict(env, TMPDIR=clean + ".tmp"))
    if r is None or r[0] != 0:
        return False, what, "the clean run %s: %s" % ("did not end" if r is None else "ended with %d" % r[0],
                                                      " ".join(argv))
    known, known_tmp = set(_paths_of(clean)), set(_paths_of(clean + ".tmp"))
    work = os.path.join(scratch, "%04d" % n)
    argv, env = command(row, bin_dir, fixtures, lay_out(row, fixtures, work))
    tmp = work + ".tmp"
    os.makedirs(tmp)
    earlier = []
    if way == FSIZE_WAYS[1]:
        for o in row.outputs:
            at = os.path.join(work, o.path)
            if o.scratch or o.read_when_present or o.path.endswith("/") or os.path.lexists(at):
                continue
            if os.path.isdir(os.path.dirname(at)):
                write(at, PREVIOUS.decode())
                earlier.append(o.path)
        if not earlier:
            return True, what, ""
    known |= set(_paths_of(work))
    before = folder_files(work)
    late, status, said, detail = timed_case(["prlimit", "--fsize=%d" % FSIZE_LIMIT, "--"] + argv, work,
                                            dict(env, TMPDIR=tmp), what)
    if late:
        return late
    if status < 0:
        return False, what, "ended by signal %d\n" % -status + detail
    # A folder the row's next run empties first (a restartable run's configurations) is its to settle.
    settled = row.emptied[1].rstrip("/") + "/" if row.emptied else None
    left = [p for p in left_behind(row, work, known) if not settled or not (p + "/").startswith(settled)]
    left += ["$TMPDIR/" + p for p in _paths_of(tmp) if p not in known_tmp]
    if status != 0:
        if not said.strip():
            return False, what, "ended with %d saying nothing\n" % status + detail
        if left:
            return False, what, "left by the failed run: %s\n" % ", ".join(left[:8]) + detail
        changed = [p for p in earlier if digest(os.path.join(work, p)) != hashlib.sha256(PREVIOUS).hexdigest()]
        if changed:
            return False, what, "earlier outputs changed by the failed run: %s\n" % ", ".join(changed) + detail
        return True, what, ""
    cut = _limited_files(work, before) + ["$TMPDIR/" + p for p in _limited_files(tmp)]
    if cut:
        return False, what, "exit 0 with files cut at the limit: %s\n" % ", ".join(cut[:8]) + detail
    if left:
        return False, what, "left by the run: %s\n" % ", ".join(left[:8]) + detail
    differs = None if earlier else same_result(twins, row, work, said)
    return differs is None, what, "exit 0 with another result: %s\n" % differs + detail if differs else ""


# A descriptor closed when the program starts takes the number of the program's first file: a
# named output given as that descriptor's name (/dev/stdout with the standard output closed,
# /dev/fd/3 with descriptor 3 closed) would write into the program's own file, another output's
# bytes among them (genecall's proteins inside its GFF). Each is refused naming it, or (a program
# that writes /dev/stdout as its standard output, on /dev/null from its start) the run gives the
# plain run's other outputs; never a signal.
CLOSED_WAYS = (("/dev/stdout", ">&-"), ("/dev/fd/3", "3>&-"))


def closed_descriptor_cases(rows):
    return [(row, word, path, way) for row in rows for word, path in named_output_words(row) for way in CLOSED_WAYS]


def run_closed_descriptor(bin_dir, fixtures, scratch, n, row, word, path, way, twins):
    name, closing = way
    what = "%s: %s named %s, its descriptor closed at the start" % (row.name, path, name)
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work)
    argv, env = command(row, bin_dir, fixtures, subst, {word: (word.split("=", 1)[0] + "=" if "=" in word else "") +
                                                        name})
    late, status, said, detail = timed_case(["sh", "-c", 'exec "$@" ' + closing, "sh"] + argv, work, env, what)
    if late:
        return late
    if status < 0:
        return False, what, "ended by a signal\n" + detail
    # A writer that took the refused name for a file's would make it in the system's folder (as the
    # super-user, the rename replaced the link /dev/stdout for every process).
    if not os.path.islink("/dev/stdout") or any(n.startswith(".stdout.") for n in os.listdir("/dev")):
        return False, what, "a file made at /dev/stdout\n" + detail
    if status != 0:
        return name in said, what, "not refused naming %s\n" % name + detail
    # The same command with the descriptor open: every other output that two plain runs write alike
    # (a report may name the outputs) is the same.
    twin = work + ".open"
    lay_out(row, fixtures, twin)
    opened = ["sh", "-c", 'exec "$@" 3>"$0"', twin + ".fd3"] if name == "/dev/fd/3" else []
    if run(opened + argv, twin, env) is None:
        return False, what, "the run with %s open did not end\n" % name + detail

    for p in sorted(twins.of(row)):
        if p not in (path, "standard output") and digest_in(work, p) != digest_in(twin, p):
            return False, what, "exit 0 with %s not what the run with %s open writes\n" % (p, name) + detail
    return True, what, ""


# The default standard streams closed at the start: the /dev/null that holds a closed one's number
# is no stream of the user's. With its standard output closed (">&-"), a run that prints something
# there when it is open (its result by default, an output word named "-" instead, a summary beside its
# files) ends non-zero naming the standard output and publishes none of its outputs; one that prints
# nothing there gives the plain run's result. A program whose standard output carries only its run
# log, whose lines may be lost (LOG_ON_STANDARD_OUTPUT), may give the plain run's result instead.
# With its standard input closed ("<&-"), each input named on a row's command line, given as
# /dev/stdin instead (the first also as "-"), is refused (never read as an empty input, never exit 0)
# and never called a device; as /dev/stdin, refused as closed. Never a signal.
STANDARD_WAYS = ("standard output", "an output named -", "an input named /dev/stdin", "an input named -")
LOG_ON_STANDARD_OUTPUT = {
    "asmqual": "its run log, whose line that standard output refuses is lost while the run goes on",
    "graphasm-driver": "its run log, which never fails the run: a line that cannot be written is lost",
}
CLOSED_SAID = ("closed", "fermé")
DEVICE_SAID = ("character device", "périphérique caractère")


def standard_stream_cases(rows):
    cases = [(row, STANDARD_WAYS[0], None, None) for row in rows]
    # Each output word named "-": the standard output when the program takes it so.
    cases += [(row, STANDARD_WAYS[1], word, path) for row in rows for word, path in named_output_words(row)]
    for row in rows:
        named = [(a, i) for a in row.argv for i in row.inputs if not i.unread and a.split("=", 1)[-1] ==
                 "{IN:%s}" % i.path]
        # Every named input as /dev/stdin, the first as "-" too (a program that does not read "-" as
        # its standard input takes it for a missing file, which each other input's case would repeat).
        cases += [(row, STANDARD_WAYS[2], a, i.path) for a, i in named]
        if named:
            cases.append((row, STANDARD_WAYS[3], named[0][0], named[0][1].path))
    return cases


def _split_run(argv, work, env):
    """(status, standard output, all it said) of a run with its standard output to a pipe, or None
    past the time limit."""
    full = dict(os.environ)
    full.update(env)
    p = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=full, start_new_session=True)
    try:
        out, err = p.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None
    return p.returncode, out, out.decode(errors="replace") + err.decode(errors="replace")


def run_standard_stream(bin_dir, fixtures, scratch, n, row, way, word, path, twins):
    what = "%s: %s, %s closed at the start" % (row.name, way if way == STANDARD_WAYS[0] else "%s (%s)" % (
        way, path), "its standard input" if "input" in way else "its standard output")
    work = os.path.join(scratch, "%04d" % n)
    subst = lay_out(row, fixtures, work)
    named = "/dev/stdin" if way == STANDARD_WAYS[2] else "-"
    words = {word: (word.split("=", 1)[0] + "=" if "=" in word else "") + named} if word else None
    argv, env = command(row, bin_dir, fixtures, subst, words)
    before = folder_files(work)
    closing = "<&-" if "input" in way else ">&-"
    late, status, said, detail = timed_case(["sh", "-c", 'exec "$@" ' + closing, "sh"] + argv, work, env, what)
    if late:
        return late
    if status < 0:
        return False, what, "ended by signal %d\n" % -status + detail
    # (A side file the program reads as its own when it is there, an index, is no result.)
    published = [o.path for o in row.outputs if not o.scratch and not o.read_when_present and o.path != path and
                 before.get(o.path.rstrip("/")) != digest(os.path.join(work, o.path)) and
                 os.path.isfile(os.path.join(work, o.path))]
    if "input" in way:
        if any(d in said for d in DEVICE_SAID):
            return False, what, "the closed standard input called a device\n" + detail
        # One of many inputs that the run passes over when it cannot read it, with a warning naming it.
        skipped = any(i.skipped and i.path == path for i in row.inputs)
        if status == 0 and not (skipped and any(c in said for c in CLOSED_SAID)):
            return False, what, "exit 0 with the standard input closed\n" + detail
        if named == "/dev/stdin" and not any(c in said for c in CLOSED_SAID):
            return False, what, "not refused as closed\n" + detail
        if "Bad file descriptor" in said:
            return False, what, "the closed standard input not said closed\n" + detail
        if published and status != 0:
            return False, what, "outputs published by the refused run: %s\n" % ", ".join(published) + detail
        return True, what, ""
    # The same command with the standard output open, into a pipe.
    twin = work + ".open"
    lay_out(row, fixtures, twin)
    opened = _split_run(argv, twin, env)
    if opened is None:
        return False, what, "the run with its standard output open did not end\n" + detail
    open_status, printed, _ = opened
    if open_status != 0:
        # A word the program does not take for its standard output: refused both ways.
        return status != 0, what, "exit 0 where the run with its standard output open ended %d\n" % open_status + (
            detail)
    program = os.path.basename(row.argv[0])
    if printed and program not in LOG_ON_STANDARD_OUTPUT:
        if status == 0:
            return False, what, "exit 0 with what it prints on its standard output lost (%d bytes)\n" % len(
                printed) + detail
        if not any(x in said for x in ("standard output", "sortie standard")):
            return False, what, "refused without naming the standard output\n" + detail
        if published:
            return False, what, "outputs published by the refused run: %s\n" % ", ".join(published) + detail
        return True, what, ""
    # An output named "-" is the standard output for a result, even an empty one: it may be refused.
    if status != 0 and word and any(x in said for x in ("standard output", "sortie standard")) and not published:
        return True, what, ""
    if status != 0:
        return False, what, "ended %d where the run with its standard output open %s\n" % (
            status, "printed nothing there" if not printed else "printed only its log there") + detail

    for p in sorted(twins.of(row)):
        if p != "standard output" and digest_in(work, p) != digest_in(twin, p):
            return False, what, "exit 0 with %s not what the run with its standard output open writes\n" % p + detail
    return True, what, ""


# An output a program writes to its standard output by default is that stream as /dev/stdout is:
# each output option of a row taken out (its output then goes where the program sends it by
# default), with each other output the row names named /dev/stdout instead, into a pipe. Where the
# run without the option prints on its standard output, the two outputs are one stream, refused
# naming /dev/stdout (mixed into one stream, the two outputs were lost); elsewhere, exit 0 or a
# refusal. Never a signal.
DEFAULT_WITH_NAMED = "its default standard output beside an output named /dev/stdout"


def default_output_cases(rows):
    cases = []
    for row in rows:
        named = [(k, a) for k, a in enumerate(row.argv) if re.search(r"\{OUT:[^}]*\}$", a)]
        options = [(k, a) for k, a in named if "=" in a or (k > 0 and row.argv[k - 1].startswith("-"))]
        cases += [(row, dropped, other) for dropped in options for other in named if other != dropped]
    return cases


def run_default_output(bin_dir, fixtures, scratch, n, row, dropped, other):
    k, word = dropped
    gone = [k] if "=" in word else [k - 1, k]
    what = "%s: %s (%s taken out, %s named /dev/stdout)" % (row.name, DEFAULT_WITH_NAMED,
                                                           " ".join(row.argv[i] for i in gone), other[1])
    kept = Row(row.name, [a for i, a in enumerate(row.argv) if i not in gone], row.files, row.inputs, row.outputs,
               row.env, emptied=row.emptied)
    alone = os.path.join(scratch, "%04d.alone" % n)
    argv, env = command(kept, bin_dir, fixtures, lay_out(kept, fixtures, alone))
    first = _split_run(argv, alone, env)
    if first is None:
        return False, what, "the run with the option taken out did not end: %s\n" % " ".join(argv)
    if first[0] != 0:
        return True, what, ""  # an output the program needs named: no default to speak of
    work = os.path.join(scratch, "%04d" % n)
    replaced = (other[1].split("=", 1)[0] + "=" if "=" in other[1] else "") + "/dev/stdout"
    argv, env = command(kept, bin_dir, fixtures, lay_out(kept, fixtures, work), {other[1]: replaced})
    start = time.monotonic()
    r = _split_run(argv, work, env)
    timings.append((time.monotonic() - start, what))
    if r is None:
        return False, what, "still running after %d s: %s\n" % (LIMIT, " ".join(argv))
    status, _, said = r
    detail = " ".join(argv) + "\nstatus %d:\n%s" % (status, said[-1500:])
    if status < 0:
        return False, what, "ended by signal %d\n" % -status + detail
    if first[1] and (status == 0 or "/dev/stdout" not in said):
        return False, what, ("exit 0 with two outputs mixed into its standard output\n" if status == 0 else
                             "not refused naming /dev/stdout\n") + detail
    return True, what, ""


def executables_of(bin_dir):
    """The installed programs: the build's list of its programs, beside the programs' folder (a
    folder without it is no build's, and what it holds is not known)."""
    listed = os.path.join(os.path.dirname(bin_dir), "programs.txt")
    if not os.path.isfile(listed):
        sys.exit("program-files: no list of the build's programs at %s" % listed)
    with open(listed) as f:
        return sorted(p for p in f.read().split() if os.path.isfile(os.path.join(bin_dir, p)))


class Ran:
    """What the cases of a run found, and how long their kinds took."""

    def __init__(self):
        self.results, self.tracing, self.untold, self.cases, self.sequence_twins = [], [], [], [], []
        self.killed, self.kill_notes, self.two, self.two_notes, self.fixtures = [], [], [], [], []
        self.twins_time = self.killed_time = self.two_time = 0


def run_cases(ran, bin_dir, part, everything, rows, helps, helps_outputs):
    """Every case of the rows, in the part's scratch folder, into `ran`."""
    room = Scratch(bin_dir, part or "all")
    scratch = room.path
    pool = None
    try:
        fixtures = os.path.join(scratch, "fixtures")
        os.makedirs(fixtures)
        make_fixtures(lambda p: os.path.join(bin_dir, p), fixtures)
        # What the cases share: a run that writes into a file linked from here is found at the end.
        shared = files_under(fixtures)
        ran.tracing = tracer_problems(scratch) + outside_problems(scratch)
        probe = os.path.join(scratch, "probe")
        try:
            os.mknod(probe, 0o600 | stat.S_IFCHR, os.makedev(1, 5))
            device_ok = True
        except OSError as e:
            print("note: no private device (" + e.strerror + "): links to /dev/zero stand in")
            device_ok = False
        ran.cases = cases = [(row, c) for row in rows for c in cases_of(row)]
        # Two cases at a time: ctest runs the parts side by side, and more cases per part on a
        # machine of many cores put so many programs on each core that cases with a time limit of
        # seconds ran out of it. PROGRAM_FILES_WORKERS sets another count for a part run alone.
        workers = max(1, int(os.environ.get("PROGRAM_FILES_WORKERS", "2")))
        pool = concurrent.futures.ThreadPoolExecutor(workers)
        # Each case's files removed once it has its verdict (but for the traced twins of each row,
        # which the cases compare with).
        each = lambda folder, case: lambda x: removed_after(os.path.join(scratch, folder), x[0],
                                                            lambda: case(os.path.join(scratch, folder), x[0], *x[1]))
        outputs = {}
        for r in everything:
            outputs.setdefault(r.argv[0], set()).update(o.path for o in r.outputs)
        temp_options = temp_folder_options(helps)
        print("temporary-folder options given to the traced runs: " + ", ".join(
            "%s %s" % (" ".join(c).strip(), o) for c, o in sorted(temp_options.items())))
        twins = Twins(bin_dir, fixtures, os.path.join(scratch, "twins"), outputs,
                      lambda row: temp_options.get(command_of(row, helps)))
        results = ran.results
        results += list(pool.map(each("cases", lambda sc, n, *c: run_case(bin_dir, fixtures, sc, device_ok, n, *c,
                                                                         twins=twins)), enumerate(cases)))
        results += pool.map(each("planted", lambda sc, n, *c: run_planted(bin_dir, fixtures, sc, n, *c)),
                            enumerate(planted_cases(rows, twins, device_ok)))
        results += pool.map(each("alone", lambda sc, n, *c: run_output_alone(bin_dir, fixtures, sc, n, *c)),
                            enumerate(output_alone_cases(rows, helps, helps_outputs)))
        results += pool.map(each("descriptors", lambda sc, n, *c: run_descriptor(bin_dir, fixtures, sc, n, *c,
                                                                                 twins=twins)),
                            enumerate(descriptor_cases(rows, device_ok)))
        results += pool.map(each("file limit", lambda sc, n, *c: run_file_limit(bin_dir, fixtures, sc, n, *c,
                                                                                twins=twins)),
                            enumerate(file_limit_cases(rows)))
        results += pool.map(each("closed", lambda sc, n, *c: run_closed_descriptor(bin_dir, fixtures, sc, n, *c,
                                                                                   twins=twins)),
                            enumerate(closed_descriptor_cases(rows)))
        results += pool.map(each("closed", lambda sc, n, *c: run_standard_stream(bin_dir, fixtures, sc, n, *c,
                                                                                 twins=twins)),
                            enumerate(standard_stream_cases(rows), len(closed_descriptor_cases(rows))))
        results += pool.map(each("closed", lambda sc, n, *c: run_default_output(bin_dir, fixtures, sc, n, *c)),
                            enumerate(default_output_cases(rows),
                                      len(closed_descriptor_cases(rows)) + len(standard_stream_cases(rows))))
        twins_started = time.monotonic()
        ran.sequence_twins, ran.untold = twin_cases(rows, fixtures)
        results += pool.map(each("sequence twins", lambda sc, n, *c: run_twin(bin_dir, fixtures, sc, n, *c,
                                                                              twins=twins)),
                            enumerate(ran.sequence_twins))
        ran.twins_time = time.monotonic() - twins_started
        killed_started = time.monotonic()
        ran.killed, ran.kill_notes = killed_cases(rows, bin_dir, fixtures, os.path.join(scratch, "kill points"), pool)
        # (The clean runs' folders: what the kill cases compare with is their files' digests.)
        shutil.rmtree(os.path.join(scratch, "kill points"), ignore_errors=True)
        results += pool.map(each("killed", lambda sc, n, *c: run_killed(bin_dir, fixtures, sc, n, *c, twins=twins)),
                            enumerate(ran.killed))
        ran.killed_time = time.monotonic() - killed_started
        two_started = time.monotonic()
        ran.two, ran.two_notes = two_at_once_cases(rows, everything, bin_dir, fixtures,
                                                   os.path.join(scratch, "two at once"), pool, twins)
        results += pool.map(each("two at once cases", lambda sc, n, *c: run_two(sc, twins, n, *c)),
                            enumerate(ran.two))
        ran.two_time = time.monotonic() - two_started
        changed = sorted(os.path.relpath(p, fixtures) for p, d in files_under(fixtures).items() if shared.get(p) != d)
        if changed:
            ran.fixtures.append("a run wrote into the fixtures its cases share (linked, not copied): %s" %
                                ", ".join(changed))
    finally:
        if pool:
            pool.shutdown(wait=True, cancel_futures=True)
        room.remove()


def main():
    if sys.argv[1:] == ["--parts"]:
        # For the top CMakeLists.txt: a test per part, with its cost.
        for name, seconds in part_names():
            print(name, seconds)
        return
    bin_dir = os.path.abspath(sys.argv[1])
    words = sys.argv[2:]
    part = None
    if words[:1] == ["--part"] and len(words) >= 2:
        part, words = words[1], words[2:]
    everything = table()
    rows = everything if part is None else rows_of_part(everything, part)
    if rows is None:
        sys.exit("program-files: no part %r (the parts: %s)" % (part, ", ".join(n for n, _ in part_names())))
    rows = [r for r in rows if not words or any(w in r.name for w in words)]
    started = time.monotonic()
    problems = []
    interfaces = {}
    if (part is None and (not words or "coverage" in words)) or part == COVERAGE:
        # What the table covers, read from the programs' own help.
        executables = executables_of(bin_dir)
        interfaces = interfaces_of(bin_dir, [e for e in executables if e not in NOT_IN_TABLE])
        NO_FILE.update(scratch_options(interfaces))
        problems = coverage(everything, interfaces, executables) + self_check(everything, interfaces, executables)
        problems += help_into_full(bin_dir, executables, interfaces)
    # The output options, read from the help of the programs the rows run.
    helps = interfaces or interfaces_of(bin_dir, sorted({os.path.basename(r.argv[0]) for r in rows}))
    NO_FILE.update(scratch_options(helps))
    helps_outputs = commands_outputs(helps, bin_dir)
    for command_name, option in output_alone_unread(rows, helps, helps_outputs):
        print("note: %s: the help of %s does not tell it names an output: no output-alone case" % (command_name,
                                                                                                  option))
    if not shutil.which(TRACER[0]):
        sys.exit("program-files: no %s to trace the runs with (scripts/install-deps installs it)" % TRACER[0])
    if not os.access(kill_tracer(bin_dir), os.X_OK):
        sys.exit("program-files: no kill tracer at %s (the build makes it)" % kill_tracer(bin_dir))
    ran = Ran()
    if part != COVERAGE:
        run_cases(ran, bin_dir, part, everything, rows, helps, helps_outputs)
    results, tracing, untold, cases = ran.results, ran.tracing, ran.untold, ran.cases
    sequence_twins, killed, kill_notes = ran.sequence_twins, ran.killed, ran.kill_notes
    two, two_notes = ran.two, ran.two_notes
    failed = len(problems) + len(tracing) + len(untold) + len(ran.fixtures)
    for p in ran.fixtures:
        print("FAIL fixtures: " + p)
    for p in problems:
        print("FAIL coverage: " + p)
    for p in untold:
        print("FAIL sequence twins: " + p)
    for p in tracing:
        print("FAIL tracer: " + p)
    for ok, what, detail in results:
        if not ok:
            failed += 1
        print(("ok   " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail.replace("\n", "\n     ")))
    programs = {r.argv[0].split("/")[-1] for r in rows}
    print("table: %d programs in %d rows, %d inputs, %d outputs, %d cases" %
          (len(programs), len(rows), sum(len(r.inputs) for r in rows), sum(len(r.outputs) for r in rows), len(cases)))
    if interfaces:
        subs = sum(len([s for s in v if s]) for v in interfaces.values())
        checked = sum(1 for v in interfaces.values() for options, _ in v.values() for o in options if o.names_file)
        arguments = sum(len(p) for v in interfaces.values() for _, p in v.values())
        print("help: %d programs, %d subcommands, %d options that name a file, %d positional arguments; %d left out "
              "with a reason, %d not covered" % (len(interfaces), subs, checked, arguments, len(NO_FILE), len(problems)))
    for note in kill_notes:
        if note.startswith("FAIL"):
            failed += 1
        print(note)
    for note in two_notes:
        if note.startswith("FAIL"):
            failed += 1
        print(note)
    print("run time: %.1f s, of which the kill cases (%d) %.1f s, the cases of two at once (%d) %.1f s" % (
        time.monotonic() - started, len(killed), ran.killed_time, len(two), ran.two_time))
    print("sequence twins: %d cases over %d rows, %.1f s" % (
        len(sequence_twins), len({id(r) for r, _, _ in sequence_twins}), ran.twins_time))
    passed_cases = {what for ok, what, _ in results if ok}
    slowest = sorted(((t, w) for t, w in timings if w in passed_cases), reverse=True)[:5]
    print("slowest cases passed: " + "; ".join("%s %.1f s" % (w, t) for t, w in slowest))
    print("program-files: %d passed, %d failed" % (sum(1 for ok, _, _ in results if ok), failed))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
