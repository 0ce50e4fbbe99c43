#!/usr/bin/env python3
"""scripts/make-bundle given a prepared annotation database folder (--annotation-db): a folder that
scripts/build-annotation-db has not finished (no marker file: a half-made or foreign folder) is
refused before anything is made, so no bundle differs from a fresh one unnoticed. The bundle takes
the build's listed programs only, never a benchmark program left in the programs' folder. Every
refusal leaves nothing behind, made before anything is written where it can be, and a failure
after writing started removes what was written. No folder the script removes (the bundle folder,
its pack) is one it did not make or holds what it reads, each refusal one line and every file kept;
a run stopped by Ctrl-C or by one of the script's refusals once writing started leaves nothing.
Stopped by SIGTERM or SIGHUP it leaves nothing either, the programs it started stopped with it, and
after SIGKILL the next run stops what the killed one left running and makes the bundle. Two runs on
one folder are kept apart by its lock, and a marked run is stopped only once its marking process is
gone. A bundle folder in the programs' folder is refused naming both. The lock file is never
written through a hard link planted at its name, and one another user made is locked for reading
or refused naming its owner.

The bundle's resistance-models document (tools/cardmatch/scripts/make_database.py): the rules that
name a protein of several sequences and give it an ARO accession, and those that set a model's
cut-off, on a table of cases; then the document built with five strains held out (--check) and
cardmatch run on each of them as the engine runs it: no Perfect or Strict call for a chromosomal
protein that is not the model's gene (E. coli MG1655's AmpC, the Klebsiella FosA, S. aureus
USA300's own dihydrofolate reductase), every exact acquired gene Perfect under its model's name
(TEM-1 and SHV-11 under the name their sequences share), a floR at 91 % identity still Strict,
and no accession or date that the source does not give. The contig-screening "card" set: every
record titled by its allele, its source accession and its class, as that document reads the same
sequences (a name or an accession holding a blank among them). The "vfdb" set: the source's
virulence alleles without its "delete_..." decoys, each once and titled by its allele in the source's
order (the rmp ones too, whose source titles hold more), so that NTUH-K2044's plasmid rmpA2 is screened
as an rmpA2 allele (the earlier of two equal ones) and its rmp genes as rmpA, rmpC and rmpD alleles, and
every locus it holds named in the README's list of them. The "resfinder" set: a gene that
resfinder-db's phenotypes.txt lists in several rows takes every class and phenotype of them, in their
order and without repeats, as the marker finder's database takes them (a table of cases); the script
finds such genes itself, today the two aac(6')-Ib-cr alleles ("Aminoglycoside, Quinolone", then
"Quinolone"), and the contig screener's call on a contig carrying each names both classes.

Each program of the manifest carries the version text it prints of itself (its --version, or the
version option or command its help shows), or, when it prints none, the text saying that its SHA-256
identifies it: never "build".

No program the bundle takes holds an absolute path into the build folder or the source tree (each
one read as the bundle chooses them, from the build's list). asmqual of a bundle, copied to another
folder and run with the build folder and the source tree out of sight (a private mount namespace,
unshare -rm), writes its contig browser with a reference byte for byte as the build's own does.

Usage: make_bundle_test.py BIN_FOLDER
"""
import csv
import hashlib
import importlib.machinery
import importlib.util
import json
import lzma
import os
import pwd
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CARD_BUILDER = os.path.join(HERE, "tools", "cardmatch", "scripts", "make_database.py")
BUNDLE_SCRIPT = os.path.join(HERE, "scripts", "make-bundle")
KLEBORATE = os.path.join(HERE, "data/kleborate/usr/lib/python3/dist-packages/kleborate/data")
CARD_PROGRAMS = ["genecall", "makelsearchdb", "lsearchp", "protscan", "cardmatch"]
RESFINDER = "/usr/share/resfinder/db"
# The genes that resfinder-db's phenotypes.txt lists in more than one row.
SEVERAL_ROWS = ["aac(6')-Ib-cr_1_DQ303918", "aac(6')-Ib-cr_2_EF636461"]
# A real sequence to carry a gene: the chromosome of Klebsiella pneumoniae HS11286.
FLANK_GENOME = os.path.join(HERE, "data/kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def refusals(bin_dir, scratch):
    cases = {"missing": None, "empty": [], "half-made": ["kingdom/Bacteria/AMR"]}
    for what, files in cases.items():
        folder = os.path.join(scratch, what + " db")
        if files is not None:
            os.makedirs(folder)
            for f in files:
                os.makedirs(os.path.dirname(os.path.join(folder, f)), exist_ok=True)
                open(os.path.join(folder, f), "w").close()
        bundle = os.path.join(scratch, what + " bundle")
        run = subprocess.run([os.path.join(HERE, "scripts", "make-bundle"), "--annotation-db", folder, bin_dir,
                              bundle], capture_output=True, text=True)
        check(run.returncode != 0, what + ": refused")
        check("is not a folder made by scripts/build-annotation-db" in run.stderr, what + ": " + run.stderr)
        check(not os.path.exists(bundle) and not os.path.exists(bundle + ".pack"), what + ": nothing made")


def deliverables(scratch):
    """The bundle takes the build's listed programs only: a benchmark program or a stale file left
    in the programs' folder is not taken, and a folder without the list is refused."""
    build = os.path.join(scratch, "build")
    os.makedirs(os.path.join(build, "bin"))
    for name in ("readscrub", "protscan", "protscan_exhaustive", "bench_base", "stale"):
        with open(os.path.join(build, "bin", name), "w") as f:
            f.write("#!/bin/sh\n")
    with open(os.path.join(build, "programs.txt"), "w") as f:
        f.write("protscan\nreadscrub\nnot_built\n")
    choose = bundle_script().deliverables
    taken = choose(os.path.join(build, "bin"))
    check(taken == ["protscan", "readscrub"], "the bundle's programs: %s" % taken)
    os.remove(os.path.join(build, "programs.txt"))
    try:
        choose(os.path.join(build, "bin"))
        check(False, "a programs' folder without its list: taken")
    except SystemExit as e:
        check("has no programs.txt beside it" in str(e), "a programs' folder without its list: %s" % e)


def fake_program(build, name, body):
    path = os.path.join(build, "bin", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


def bundle_of_build(c):
    """make-bundle run on the programs' folder c/b/bin into c/out, with an empty annotation
    database (c/adb, marked as one) beside them; the finished process."""
    adb = os.path.join(c, "adb")
    os.makedirs(adb)
    open(os.path.join(adb, ".annotation-db"), "w").close()
    return subprocess.run([BUNDLE_SCRIPT, "--annotation-db", adb, os.path.join(c, "b", "bin"), os.path.join(c, "out")],
                          capture_output=True, text=True)


def fake_build(build, names, body="exit 0"):
    """A programs' folder build/bin holding `names` (each a script running `body`) and their list."""
    for name in names:
        fake_program(build, name, body)
    with open(os.path.join(build, "programs.txt"), "w") as f:
        f.write("".join(n + "\n" for n in names))


def tree(folder, leave_out=()):
    """Every entry under `folder` but those named in leave_out (and what they hold): a file by its
    content's hash, a link by where it points, a folder as itself."""
    entries = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            if any(path == o or path.startswith(o + os.sep) for o in leave_out):
                continue
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                entries[rel] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    entries[rel] = hashlib.sha256(f.read()).hexdigest()
            else:
                entries[rel] = "folder"
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(root, d))]
    return entries


def inputs_kept(scratch):
    """Before it removes or writes anything, the script refuses a pack beside the bundle folder that
    is not its own (a folder of something else, a link, a file) and a bundle folder or pack (its own)
    that holds what the run reads: the programs' folder, its list, a program of it, the annotation
    database folder, by any spelling or link. Each refusal is one line naming the folder, and
    leaves every file as it was. An earlier bundle and its pack (a run stopped short) are taken
    again, a hard link of a program there included: removing it leaves the program whole."""
    def bundle_marked(folder):
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, ".make-bundle"), "w").close()

    def annotation_db(folder):
        os.makedirs(folder)
        open(os.path.join(folder, ".annotation-db"), "w").close()
        with open(os.path.join(folder, "data.txt"), "w") as f:
            f.write("profiles\n")

    def foreign_pack(c):
        os.makedirs(os.path.join(c, "out.pack", "mydata"))
        with open(os.path.join(c, "out.pack", "mydata", "keep.txt"), "w") as f:
            f.write("notes\n")

    def pack_link(c):
        os.makedirs(os.path.join(c, "elsewhere"))
        open(os.path.join(c, "elsewhere", "keep.txt"), "w").close()
        os.symlink("elsewhere", os.path.join(c, "out.pack"))

    def pack_file(c):
        with open(os.path.join(c, "out.pack"), "w") as f:
            f.write("keep\n")

    def link_out_of_bundle(c):
        bundle_marked(os.path.join(c, "out"))
        os.rename(os.path.join(c, "build"), os.path.join(c, "real build"))
        os.symlink("../real build", os.path.join(c, "out", "build"))

    def program_linked_in(c):
        bundle_marked(os.path.join(c, "out"))
        os.makedirs(os.path.join(c, "out", "bin"))
        os.rename(os.path.join(c, "b", "bin", "readscrub"), os.path.join(c, "out", "bin", "readscrub"))
        os.symlink("../../out/bin/readscrub", os.path.join(c, "b", "bin", "readscrub"))

    both = ["orvan-engine", "readscrub"]
    not_pack = "{c}/out.pack exists and is not the pack of a bundle"
    empty = "refusing to empty the output folder {c}/%s: it holds the input {c}/%s"
    nested = "the bundle folder {c}/%s lies in the programs' folder {c}/%s"
    cases = [  # (what, where the programs' folder is made, set-up, arguments, message)
        ("a folder of something else as the pack", "b", foreign_pack, ["b/bin", "out"], not_pack),
        ("a link as the pack", "b", pack_link, ["b/bin", "out"], not_pack),
        ("a file as the pack", "b", pack_file, ["b/bin", "out"], not_pack),
        ("the programs in a foreign pack", "out.pack", None, ["out.pack/bin", "out"], not_pack),
        ("the programs in an earlier run's pack", "out.pack", lambda c: bundle_marked(os.path.join(c, "out.pack")),
         ["out.pack/bin", "out"],
         empty % ("out.pack", "out.pack/bin")),
        ("the programs in an earlier bundle", "out/build", lambda c: bundle_marked(os.path.join(c, "out")),
         ["out/build/bin", "out"], empty % ("out", "out/build/bin")),
        ("through a link to the bundle folder", "out/build",
         lambda c: (bundle_marked(os.path.join(c, "out")), os.symlink("out", os.path.join(c, "link"))),
         ["link/build/bin", "out"], empty % ("out", "link/build/bin")),
        ("through a link of the bundle folder that leads out", "build", link_out_of_bundle, ["out/build/bin", "out"],
         empty % ("out", "out/build/bin")),
        ("a program of the list a link into an earlier bundle", "b", program_linked_in, ["b/bin", "out"],
         empty % ("out", "b/bin/readscrub")),
        ("the annotation database in an earlier bundle", "b",
         lambda c: (bundle_marked(os.path.join(c, "out")), annotation_db(os.path.join(c, "out", "adb"))),
         ["--annotation-db", "out/adb", "b/bin", "out"], empty % ("out", "out/adb")),
        ("spelt ./out/../out/adb/", "b",
         lambda c: (bundle_marked(os.path.join(c, "out")), annotation_db(os.path.join(c, "out", "adb"))),
         ["--annotation-db", "./out/../out/adb/", "b/bin", "out"], empty % ("out", "out/adb")),
        ("the bundle in the programs' folder", "b", None, ["b/bin", "b/bin/sub"], nested % ("b/bin/sub", "b/bin")),
        ("an earlier bundle in the programs' folder", "b", lambda c: bundle_marked(os.path.join(c, "b", "bin", "sub")),
         ["b/bin", "b/bin/sub"], nested % ("b/bin/sub", "b/bin")),
        ("the bundle in the programs' folder through a link", "b",
         lambda c: os.symlink(os.path.join("b", "bin"), os.path.join(c, "programs")), ["b/bin", "programs/sub"],
         nested % ("programs/sub", "b/bin")),
    ]
    for n, (what, build, setup, args, message) in enumerate(cases):
        c = os.path.join(scratch, "inputs %d" % n)
        fake_build(os.path.join(c, build), both)
        if setup:
            setup(c)
        before = tree(c)
        run = subprocess.run([BUNDLE_SCRIPT] + args, cwd=c, capture_output=True, text=True)
        want = "make-bundle: " + message.format(c=c) + "\n"
        check(run.returncode == 1 and run.stderr == want, "%s: refused with %r: %r" % (what, want, run.stderr[-800:]))
        check(tree(c) == before, what + ": every file as it was")

    # The valid twin: an earlier bundle holding a hard link of a program, and its pack, marked.
    missing = bundle_script().missing_sources(both + ["taxsorter-build"])
    if missing:
        print("skipped: an earlier bundle and pack taken again needs the data %s" % ", ".join(missing))
        return
    c = os.path.join(scratch, "inputs again")
    fake_build(os.path.join(c, "b"), both + ["taxsorter-build"])
    fake_program(os.path.join(c, "b"), "taxsorter-build", "exit 3")
    bundle_marked(os.path.join(c, "out"))
    os.makedirs(os.path.join(c, "out", "bin"))
    os.link(os.path.join(c, "b", "bin", "readscrub"), os.path.join(c, "out", "bin", "readscrub"))
    bundle_marked(os.path.join(c, "out.pack"))
    before = tree(c, [os.path.join(c, "out"), os.path.join(c, "out.pack")])
    run = subprocess.run([BUNDLE_SCRIPT, "b/bin", "out"], cwd=c, capture_output=True, text=True)
    check(run.returncode != 0 and "taxsorter-build" in run.stderr and "refusing" not in run.stderr,
          "an earlier bundle and its pack are taken again: " + run.stderr[-500:])
    check(tree(c, [os.path.join(c, "out"), os.path.join(c, "out.pack")]) == before,
          "an earlier bundle and its pack taken again: the programs as they were")
    check(os.listdir(os.path.join(c, "out")) == [] and not os.path.lexists(os.path.join(c, "out.pack")),
          "an earlier bundle and its pack taken again: nothing left after the failure")


def nothing_left(scratch):
    """What can be checked is checked before anything is written: a programs' folder without its
    list or whose list has no engine, a bundle path that is a file or a folder of something else.
    Each is refused with nothing made or changed. A failure once writing has started (a program of
    the build that fails) removes what the run wrote: no bundle, no pack, and a folder that was there
    before (empty, or an earlier bundle) is left empty."""
    build = os.path.join(scratch, "fake build")
    os.makedirs(os.path.join(build, "bin"))

    def program(name, body):
        path = os.path.join(build, "bin", name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def listed(names):
        path = os.path.join(build, "programs.txt")
        if names is None:
            if os.path.exists(path):
                os.remove(path)
            return
        with open(path, "w") as f:
            f.write("".join(n + "\n" for n in names))

    def state(path):
        if not os.path.lexists(path):
            return None
        if os.path.isdir(path):
            return sorted(os.listdir(path))
        with open(path) as f:
            return f.read()

    def make(bundle):
        return subprocess.run([BUNDLE_SCRIPT, os.path.join(build, "bin"), bundle], capture_output=True, text=True)

    program("orvan-engine", "exit 0")
    program("readscrub", "exit 0")
    occupied = os.path.join(scratch, "occupied")
    os.makedirs(occupied)
    open(os.path.join(occupied, "notes.txt"), "w").close()
    a_file = os.path.join(scratch, "a file")
    with open(a_file, "w") as f:
        f.write("keep\n")
    fresh = os.path.join(scratch, "fresh bundle")
    both = ["orvan-engine", "readscrub"]
    for what, names, bundle, message in (
            ("no programs.txt", None, fresh, "has no programs.txt beside it"),
            ("no engine in the list", ["readscrub"], fresh, "holds no orvan-engine"),
            ("a folder of something else", both, occupied, "exists and is not a bundle"),
            ("a file", both, a_file, "exists and is not a bundle")):
        listed(names)
        before = state(bundle)
        run = make(bundle)
        check(run.returncode != 0 and message in run.stderr, what + ": refused: " + run.stderr[-500:])
        check(state(bundle) == before and not os.path.exists(bundle + ".pack"), what + ": nothing made or changed")

    missing = bundle_script().missing_sources(both + ["taxsorter-build"])
    if missing:
        print("skipped: a failure after writing started needs the data %s" % ", ".join(missing))
        return
    program("taxsorter-build", "exit 3")
    listed(both + ["taxsorter-build"])
    empty = os.path.join(scratch, "empty folder")
    os.makedirs(empty)
    earlier = os.path.join(scratch, "earlier bundle")
    os.makedirs(os.path.join(earlier, "bin"))
    open(os.path.join(earlier, ".make-bundle"), "w").close()
    for what, bundle, after in (("a new folder", fresh, None), ("an empty folder", empty, []),
                                ("an earlier bundle", earlier, [])):
        run = make(bundle)
        check(run.returncode != 0 and "taxsorter-build" in run.stderr,
              what + ": the failure is said: " + run.stderr[-500:])
        check(state(bundle) == after and not os.path.exists(bundle + ".pack"),
              what + ": nothing left after the failure: %s" % state(bundle))


def interrupted(scratch):
    """A run stopped once writing has started, by Ctrl-C while a program of the build runs or by one
    of the script's own refusals (an archive of the classifier's genome table holding no such
    file), leaves no bundle nor pack: a new bundle folder is gone, an earlier bundle is left empty,
    and every other file is as it was."""
    both = ["orvan-engine", "readscrub", "taxsorter-build"]
    if bundle_script().missing_sources(both):
        print("skipped: an interrupted run needs the data %s" % ", ".join(bundle_script().missing_sources(both)))
        return

    def outcome(c, bundle, before, after, what):
        pack = bundle + ".pack"
        check(tree(c, [bundle, pack]) == before, what + ": every other file as it was")
        left = sorted(os.listdir(bundle)) if os.path.isdir(bundle) else None
        check(left == after and not os.path.lexists(pack),
              what + ": no half-made bundle (%s) nor pack (%s)" % (left, os.path.lexists(pack)))

    # Ctrl-C while the classifier's database writer runs: the terminal's signal to the whole group.
    c = os.path.join(scratch, "interrupted")
    started = os.path.join(c, "started")
    fake_build(os.path.join(c, "b"), both)
    fake_program(os.path.join(c, "b"), "taxsorter-build", ': > "%s"; sleep 60' % started)
    bundle = os.path.join(c, "out")
    before = tree(c)
    run = subprocess.Popen([BUNDLE_SCRIPT, os.path.join(c, "b", "bin"), bundle], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, start_new_session=True)
    waited = 0
    while not os.path.exists(started) and run.poll() is None and waited < 1200:
        time.sleep(0.1)
        waited += 1
    check(os.path.exists(started), "Ctrl-C: the step ran")
    os.killpg(run.pid, signal.SIGINT)
    try:
        run.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
    check(run.returncode != 0, "Ctrl-C: the run fails: %s" % run.returncode)
    os.remove(started)
    outcome(c, bundle, before, None, "Ctrl-C")

    # The script's own refusal once the bundle and pack are being written, over an earlier bundle.
    c = os.path.join(scratch, "refused late")
    fake_build(os.path.join(c, "b"), both)
    os.makedirs(os.path.join(c, "folder in the archive"))
    with tarfile.open(os.path.join(c, "genomes.tar"), "w") as tar:
        tar.add(os.path.join(c, "folder in the archive"), arcname="genome.fna")
    with open(os.path.join(c, "genomes.tsv"), "w") as f:
        f.write("573\t%s::genome.fna\n" % os.path.join(c, "genomes.tar"))
    bundle = os.path.join(c, "out")
    os.makedirs(os.path.join(bundle, "bin"))
    open(os.path.join(bundle, ".make-bundle"), "w").close()
    before = tree(c, [bundle])
    # The script as a module, given that genome table.
    code = ("import importlib.machinery, importlib.util, sys\n"
            "loader = importlib.machinery.SourceFileLoader('make_bundle', sys.argv[1])\n"
            "m = importlib.util.module_from_spec(importlib.util.spec_from_loader('make_bundle', loader))\n"
            "loader.exec_module(m)\n"
            "m.GENOMES = sys.argv[2]\n"
            "sys.argv = ['make-bundle'] + sys.argv[3:]\n"
            "m.main()\n")
    run = subprocess.run([sys.executable, "-c", code, BUNDLE_SCRIPT, os.path.join(c, "genomes.tsv"),
                          os.path.join(c, "b", "bin"), bundle], capture_output=True, text=True)
    check(run.returncode == 1 and run.stderr == "make-bundle: %s holds no file genome.fna\n" % os.path.join(
        c, "genomes.tar"), "a refusal after writing started: said in one line: %r" % run.stderr[-800:])
    outcome(c, bundle, before, [], "a refusal after writing started")


def process_gone(pid, seconds=60):
    """Whether the process ends (or is only waiting for its parent to collect it) within `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    return True
        except OSError:
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def read_number(path, seconds=120):
    """The number a file that another process writes holds, once it is written whole (a line
    feed after it), waited for up to a limit generous for a loaded machine; None if it never came."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            with open(path) as f:
                text = f.read()
            if text.endswith("\n"):
                return int(text)
        except (OSError, ValueError):
            pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def stopped(scratch):
    """make-bundle stopped by SIGTERM or SIGHUP, sent to it alone (as kill, timeout and a scheduler
    send them), while a program it started runs, one started by that program writing into the pack
    meanwhile: it ends by that signal, with both programs stopped and no bundle, no pack, no
    traceback left; the next run into the same folder makes the bundle. Killed outright (SIGKILL),
    it leaves them running and writing: the next run stops them, takes the bundle and pack again
    and makes the bundle, in one go."""
    missing = bundle_script().missing_sources(["orvan-engine", "readscrub"])
    if missing:
        print("skipped: a stopped run needs the data %s" % ", ".join(missing))
        return
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
        what = signal.Signals(sig).name
        c = os.path.join(scratch, "stopped by " + what)
        hold = os.path.join(c, "hold")
        fake_build(os.path.join(c, "b"), ["orvan-engine", "readscrub"])
        # The engine's import, held: it starts a writer of ever new folders into the pack.
        fake_program(os.path.join(c, "b"), "orvan-engine",
                     'if [ -e "%s" ]; then\n'
                     '  ( i=0; while :; do i=$((i+1)); mkdir "$3/work-$i" && : > "$3/work-$i/f"; sleep 0.01; done ) &\n'
                     '  echo $! > "%s.writer"; echo $$ > "%s.engine"; sleep 300\n'
                     'fi\n'
                     'mkdir -p "$2/databases"' % (hold, hold, hold))
        adb = os.path.join(c, "adb")
        os.makedirs(adb)
        open(os.path.join(adb, ".annotation-db"), "w").close()
        bundle = os.path.join(c, "out")
        command = [BUNDLE_SCRIPT, "--annotation-db", adb, os.path.join(c, "b", "bin"), bundle]
        open(hold, "w").close()
        # Its errors to a file: a pipe would stay open as long as what it left running.
        errors = open(os.path.join(c, "errors.txt"), "w+")
        run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
        waited = 0
        while not os.path.exists(hold + ".engine") and run.poll() is None and waited < 1200:
            time.sleep(0.1)
            waited += 1
        check(os.path.exists(hold + ".engine"), what + ": the import ran")
        if not os.path.exists(hold + ".engine"):
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            continue
        # The file is there once the shell has made it, its number a moment later: read until it is.
        engine = read_number(hold + ".engine")
        writer = read_number(hold + ".writer")
        check(engine is not None and writer is not None, what + ": the import noted its programs")
        if engine is None or writer is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            continue
        os.kill(run.pid, sig)
        try:
            run.wait(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        errors.seek(0)
        err = errors.read()
        errors.close()
        check(run.returncode == -sig, what + ": the run ends by the signal: %s" % run.returncode)
        if sig != signal.SIGKILL:
            check(process_gone(engine) and process_gone(writer), what + ": the programs it started are stopped")
            check(not os.path.lexists(bundle) and not os.path.lexists(bundle + ".pack"),
                  what + ": no bundle (%s) nor pack (%s)" % (os.path.lexists(bundle), os.path.lexists(bundle + ".pack")))
            check("Traceback" not in err, what + ": no traceback: " + err[-800:])
        else:
            check(not process_gone(writer, 0.5) and os.path.isdir(bundle + ".pack"),
                  what + ": the writer goes on in the pack left behind")
        os.remove(hold)
        again = subprocess.run(command, capture_output=True, text=True)
        check(again.returncode == 0 and "Traceback" not in again.stderr,
              what + ": the next run makes the bundle: " + again.stderr[-800:])
        check(os.path.isfile(os.path.join(bundle, "native-bundle.json")) and not os.path.lexists(bundle + ".pack"),
              what + ": the next run's bundle, without its pack")
        check(process_gone(engine, 0) and process_gone(writer, 0), what + ": nothing of the stopped run runs")
        for pid in (engine, writer):
            if not process_gone(pid, 0):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    # A bundle whose marker names a run still going (this test's process) is not taken.
    c = os.path.join(scratch, "stopped by SIGTERM")
    bundle = os.path.join(c, "out")
    with open("/proc/self/stat") as f:
        started = f.read().rsplit(")", 1)[1].split()[19]
    os.makedirs(bundle, exist_ok=True)
    with open(os.path.join(bundle, ".make-bundle"), "w") as f:
        f.write("run 0123456789abcdef %d %s\n" % (os.getpid(), started))
    before = tree(c)
    run = subprocess.run([BUNDLE_SCRIPT, "--annotation-db", os.path.join(c, "adb"), os.path.join(c, "b", "bin"), bundle],
                         capture_output=True, text=True)
    check(run.returncode == 1 and run.stderr == "make-bundle: %s is being made by another run (process %d)\n" % (
        bundle, os.getpid()), "a bundle of a run still going: refused: %r" % run.stderr[-800:])
    check(tree(c) == before, "a bundle of a run still going: every file as it was")


def kept_apart(scratch):
    """Two runs on one bundle folder are kept apart by its lock, held for the whole run: while
    another process holds it, from this network namespace or another, a run is refused in one line
    naming that process and every file is as it was, the other bundles of the same parent free to
    be made; two runs started on one folder, the first held in its engine's import, the second is
    refused naming the first, which then makes the bundle and leaves no lock file. A process of
    another user that holds the name the lock once was (an abstract socket) keeps no run out. A run
    whose marking process still lives (marked between another run's checks) is never taken for a
    killed one: its processes keep running."""
    missing = bundle_script().missing_sources(["orvan-engine", "readscrub"])
    if missing:
        print("skipped: runs kept apart need the data %s" % ", ".join(missing))
        return
    c = os.path.join(scratch, "kept apart")
    fake_build(os.path.join(c, "b"), ["orvan-engine", "readscrub"], 'mkdir -p "$2/databases"')
    adb = os.path.join(c, "adb")
    os.makedirs(adb)
    open(os.path.join(adb, ".annotation-db"), "w").close()
    bundle = os.path.join(c, "out")

    def make(target):
        return subprocess.run([BUNDLE_SCRIPT, "--annotation-db", adb, os.path.join(c, "b", "bin"), target],
                              capture_output=True, text=True)

    # The lock held by another process, through the script's own lock of that folder: in this
    # network namespace, and in a new one where one can be made.
    holders = [("", [])]
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode == 0:
        holders.append((" from another network namespace", ["unshare", "-rn"]))
    else:
        print("skipped: a lock held from another network namespace (unshare -rn is refused here)")
    for where, prefix in holders:
        holder = subprocess.Popen(prefix + [sys.executable, "-c",
                                            "import importlib.machinery, importlib.util, sys\n"
                                            "loader = importlib.machinery.SourceFileLoader('make_bundle', sys.argv[1])\n"
                                            "m = importlib.util.module_from_spec(importlib.util.spec_from_loader('make_bundle', loader))\n"
                                            "loader.exec_module(m)\n"
                                            "lock = m.hold_bundle_lock(sys.argv[2])\n"
                                            "print('held', flush=True)\n"
                                            "sys.stdin.read()\n", BUNDLE_SCRIPT, bundle],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(holder.stdout.readline() == "held\n", "kept apart%s: the other process holds the lock" % where)
        before = tree(c)
        run = make(bundle)
        check(run.returncode == 1 and run.stderr == "make-bundle: %s is being made by another run (process %d)\n" % (
            bundle, holder.pid), "kept apart%s: refused while the lock is held: %r" % (where, run.stderr[-800:]))
        check(tree(c) == before, "kept apart%s: every file as it was" % where)
        neighbour = make(os.path.join(c, "other"))
        check(neighbour.returncode == 0,
              "kept apart%s: another bundle of the folder is made: %s" % (where, neighbour.stderr[-800:]))
        holder.stdin.close()
        holder.wait()
    run = make(bundle)
    check(run.returncode == 0 and os.path.isfile(os.path.join(bundle, "native-bundle.json")),
          "kept apart: made once the lock is free: " + run.stderr[-800:])
    check(not [n for n in os.listdir(c) if n.endswith(".make-bundle-lock")],
          "kept apart: no lock file is left: %s" % os.listdir(c))

    # Two runs at once: the first held in its engine's import until `hold` goes.
    hold = os.path.join(c, "hold")
    fake_program(os.path.join(c, "b"), "orvan-engine",
                 'if [ -e "%s" ]; then touch "%s.import"; while [ -e "%s" ]; do sleep 0.05; done; fi\n'
                 'mkdir -p "$2/databases"' % (hold, hold, hold))
    open(hold, "w").close()
    first = subprocess.Popen([BUNDLE_SCRIPT, "--annotation-db", adb, os.path.join(c, "b", "bin"), bundle],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    waited = 0
    while not os.path.exists(hold + ".import") and first.poll() is None and waited < 1200:
        time.sleep(0.1)
        waited += 1
    second = make(bundle)
    check(second.returncode == 1 and second.stderr == "make-bundle: %s is being made by another run (process %d)\n" % (
        bundle, first.pid), "two runs at once: the second refused naming the first: %r" % second.stderr[-800:])
    os.remove(hold)
    _, first_err = first.communicate(timeout=300)
    check(first.returncode == 0 and os.path.isfile(os.path.join(bundle, "native-bundle.json")),
          "two runs at once: the first makes the bundle: " + first_err[-800:])
    check(not [n for n in os.listdir(c) if n.endswith(".make-bundle-lock")],
          "two runs at once: no lock file is left: %s" % os.listdir(c))
    fake_program(os.path.join(c, "b"), "orvan-engine", 'mkdir -p "$2/databases"')

    # The abstract socket name the lock once was, held by a process of another user: no run is
    # kept out by it.
    if os.geteuid() == 0:
        where = os.path.join(os.path.realpath(c), "out")
        name = "orvan-make-bundle-" + hashlib.sha256(os.fsencode(where)).hexdigest()
        # The system's interpreter: this one may lie where that user cannot reach.
        squatter = subprocess.Popen(["/usr/bin/python3", "-c",
                                     "import socket, sys\n"
                                     "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                                     "s.bind('\\0' + sys.argv[1])\n"
                                     "print('bound', flush=True)\n"
                                     "sys.stdin.read()\n", name],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, user="nobody",
                                    group=pwd.getpwnam("nobody").pw_gid, extra_groups=[])
        check(squatter.stdout.readline() == "bound\n", "another user's name: bound by nobody")
        run = make(bundle)
        check(run.returncode == 0 and os.path.isfile(os.path.join(bundle, "native-bundle.json")),
              "another user holding the old lock name: the bundle is made: " + run.stderr[-800:])
        squatter.stdin.close()
        squatter.wait()
    else:
        print("skipped: another user's process holding the old lock name needs root")

    # A marker naming a live run, whose processes carry its token: found at the clearing of
    # killed runs, it is refused and those processes go on.
    token = "0123456789abcdef0123456789abcdef"
    marked = os.path.join(c, "marked")
    os.makedirs(marked)
    live = subprocess.Popen(["sleep", "60"], env=dict(os.environ, ORVAN_MAKE_BUNDLE_RUN=token))
    try:
        with open("/proc/%d/stat" % live.pid) as f:
            started = f.read().rsplit(")", 1)[1].split()[19]
        with open(os.path.join(marked, ".make-bundle"), "w") as f:
            f.write("run %s %d %s\n" % (token, live.pid, started))
        cleared = subprocess.run([sys.executable, "-c",
                                  "import importlib.machinery, importlib.util, sys\n"
                                  "loader = importlib.machinery.SourceFileLoader('make_bundle', sys.argv[1])\n"
                                  "m = importlib.util.module_from_spec(importlib.util.spec_from_loader('make_bundle', loader))\n"
                                  "loader.exec_module(m)\n"
                                  "m.stop_killed_runs(sys.argv[2], sys.argv[2] + '.pack')\n", BUNDLE_SCRIPT, marked],
                                 capture_output=True, text=True)
        check(cleared.returncode == 1 and "%s is being made by another run (process %d)" % (marked, live.pid)
              in cleared.stderr, "a live marking run: refused: %r" % cleared.stderr[-800:])
        check(live.poll() is None, "a live marking run: its processes are not stopped")
    finally:
        live.kill()
        live.wait()


def lock_files(scratch):
    """The lock file is never written through another of its names: a hard link planted at the
    lock's name is refused in one line and the file it names is left as it was (a lock file of
    one name that a killed run left is taken again). In a shared folder with the sticky bit, a
    lock file another user made is locked for reading when this user may read it (the bundle is
    made, the file left as it was), and refused naming its owner and what to do when not."""
    missing = bundle_script().missing_sources(["orvan-engine", "readscrub"])
    if missing:
        print("skipped: the lock's files need the data %s" % ", ".join(missing))
        return
    c = os.path.join(scratch, "lock files")
    fake_build(os.path.join(c, "b"), ["orvan-engine", "readscrub"], 'mkdir -p "$2/databases"')
    adb = os.path.join(c, "adb")
    os.makedirs(adb)
    open(os.path.join(adb, ".annotation-db"), "w").close()

    def make(folder, **user):
        return subprocess.run([BUNDLE_SCRIPT, "--annotation-db", adb, os.path.join(c, "b", "bin"),
                               os.path.join(folder, "out")], capture_output=True, text=True, **user)

    outside = os.path.join(c, "outside.txt")
    for what, planted in (("a hard link", True), ("a lock a killed run left", False)):
        lock = os.path.join(c, ".out.make-bundle-lock")
        with open(outside if planted else lock, "w") as f:
            f.write("PREVIOUS\n")
        if planted:
            os.link(outside, lock)
        run = make(c)
        if planted:
            check(run.returncode == 1 and run.stderr == "make-bundle: cannot take the lock %s: the file has 2 names "
                  "(a hard link to another file); remove %s and run again\n" % (lock, lock),
                  "%s at the lock's name: refused: %r" % (what, run.stderr[-800:]))
            check(open(outside).read() == "PREVIOUS\n", "%s at the lock's name: the file it names as it was" % what)
            check(not os.path.exists(os.path.join(c, "out")), "%s at the lock's name: no bundle" % what)
            for left in (lock, os.path.join(c, "out")):
                if os.path.isdir(left):
                    shutil.rmtree(left)
                elif os.path.lexists(left):
                    os.remove(left)
        else:
            check(run.returncode == 0 and os.path.isfile(os.path.join(c, "out", "native-bundle.json")),
                  "%s: taken again: %s" % (what, run.stderr[-800:]))
            check(not os.path.exists(lock), "%s: removed at the end" % what)

    if os.geteuid() != 0:
        print("skipped: another user's lock file needs root")
        return
    # A folder that every user may reach, its shared folder sticky as /tmp is.
    os.chmod(scratch, 0o755)
    for folder in (c, os.path.join(c, "b"), os.path.join(c, "b", "bin"), adb):
        os.chmod(folder, 0o755)
    nobody = pwd.getpwnam("nobody")
    daemon = pwd.getpwnam("daemon")
    for mode in (0o644, 0o600):
        shared = os.path.join(c, "shared %o" % mode)
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        lock = os.path.join(shared, ".out.make-bundle-lock")
        with open(lock, "w") as f:
            f.write("1 1\n")
        os.chown(lock, nobody.pw_uid, nobody.pw_gid)
        os.chmod(lock, mode)
        run = make(shared, user=daemon.pw_uid, group=daemon.pw_gid, extra_groups=[])
        if mode == 0o644:
            check(run.returncode == 0 and os.path.isfile(os.path.join(shared, "out", "native-bundle.json")),
                  "another user's readable lock: the bundle is made: " + run.stderr[-800:])
        else:
            check(run.returncode == 1 and run.stderr == "make-bundle: cannot take the lock %s: Permission denied; the "
                  "file belongs to user nobody (uid %d): ask them to remove it (or to make it readable by you), or "
                  "make the bundle in another folder\n" % (lock, nobody.pw_uid),
                  "another user's unreadable lock: refused naming its owner: %r" % run.stderr[-800:])
            check(sorted(os.listdir(shared)) == [".out.make-bundle-lock"], "another user's unreadable lock: nothing made")
        st = os.stat(lock)
        check(open(lock).read() == "1 1\n" and st.st_uid == nobody.pw_uid,
              "another user's lock (mode %o): the file as it was" % mode)


def program_versions(scratch):
    """Each program of the manifest carries the version text it gives of itself: the first line of
    what it prints for --version, or for the version option or command its help shows; one that
    gives none carries the text that says its SHA-256 identifies it. No program is "build"."""
    bundle = bundle_script()
    sha = "Binaire local détecté automatiquement ; identité SHA-256"
    build = os.path.join(scratch, "versions build")
    cases = [  # (what, the program's script, its version text)
        ("its own --version", '[ "$1" = --version ] && { echo; echo "  tool 1.2.3 "; echo more; exit 0; }; exit 2',
         "tool 1.2.3"),
        ("--version on standard error", '[ "$1" = --version ] && { echo "tool 4.0" >&2; exit 0; }; exit 2', "tool 4.0"),
        ("a version command its help lists",
         'case "$1" in --help) printf "Commands:\\n  seq      transform\\n  version  print version information\\n";;'
         ' version) printf "mb 0.3.0\\nbuilt from the tree\\n";; *) echo "unknown flag: $1" >&2; exit 255;; esac',
         "mb 0.3.0"),
        ("a one-letter version option its help lists",
         'case "$1" in --help) printf "  -i FILE   input\\n  -v        print the version\\n" >&2; exit 1;;'
         ' -v) echo "old 2";; *) exit 2;; esac', "old 2"),
        ("no version option", 'echo "unknown option $1" >&2; exit 2', sha),
        ("--version printing nothing", "exit 0", sha),
        ("a version command that fails", 'case "$1" in --help) echo "  version  print the version";; *) exit 1;; esac',
         sha),
    ]
    for n, (what, body, want) in enumerate(cases):
        fake_program(build, "p%d" % n, body)
        got = bundle.program_version(os.path.join(build, "bin", "p%d" % n), scratch)
        check(got == want, "%s: version %r, not %r" % (what, want, got))

    # A bundle made from a build whose trimmer prints its version and whose read checker prints none.
    if bundle.missing_sources(["orvan-engine"]):
        print("skipped: a bundle's versions need the data %s" % ", ".join(bundle.missing_sources(["orvan-engine"])))
        return
    c = os.path.join(scratch, "versions bundle")
    fake_build(os.path.join(c, "b"), ["orvan-engine", "readscrub", "readlens"])
    fake_program(os.path.join(c, "b"), "orvan-engine", 'mkdir -p "$2/databases"')
    fake_program(os.path.join(c, "b"), "readscrub", '[ "$1" = --version ] && echo "readscrub 9.8.7"')
    fake_program(os.path.join(c, "b"), "readlens", "exit 2")
    run = bundle_of_build(c)
    check(run.returncode == 0, "a bundle of stand-in programs made: " + run.stderr[-800:])
    if run.returncode != 0:
        return
    with open(os.path.join(c, "out", "native-bundle.json")) as f:
        manifest = json.load(f)
    chain = manifest["ready_pipeline"]["tools"]
    given = [("ready_pipeline readscrub", chain["readscrub"]), ("readlens", chain["readlens"]),
             ("readscrub", manifest["tools"]["readscrub"])]
    check([t["version"] for _, t in given] == ["readscrub 9.8.7", sha, "readscrub 9.8.7"],
          "the manifest's versions: %s" % given)
    for what, t in given:
        check(t["sha256"] == bundle.sha256(os.path.join(c, "out", t["path"])), what + ": its SHA-256 beside it")
    builds = [k for k, t in list(chain.items()) + list(manifest["tools"].items())
              if isinstance(t, dict) and t.get("version") == "build"]
    check(not builds, "no program's version is \"build\": %s" % builds)


def builder():
    loader = importlib.machinery.SourceFileLoader("card_database", CARD_BUILDER)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("card_database", loader))
    loader.exec_module(module)
    return module


def sequence(allele, protein, accession, family="TEM"):
    return {"name": "1__%s_Bla__%s__1" % (family, allele), "allele": allele, "family": family, "code": "Bla",
            "dna": "", "protein": protein, "accession": accession}


def naming_rules(card):
    """One model per protein, under the name its sequences share; the ARO term the source gives its
    sequences, when it is one and no other model's."""
    cases = [
        ([sequence("TEM-1", "MA", "ARO_3000873"), sequence("TEM-1D.v1", "MA", "ARG_AF188200")], [("TEM-1", "3000873")]),
        ([sequence("SHV-11.v1", "MS", "ARG_HM751098"), sequence("SHV-11.v2", "MS", "ARO_3001070")],
         [("SHV-11", "3001070")]),
        # Two terms for one protein name none of them; nor does a term given to two proteins.
        ([sequence("X-1.v1", "MX", "ARO_1"), sequence("X-1.v2", "MX", "ARO_2")], [("X-1", "")]),
        ([sequence("OXA-117", "MO", "ARO_3001442", "OXA"), sequence("LEN-11", "ML", "ARO_3001442", "SHV-OKP-LEN")],
         [("OXA-117", ""), ("LEN-11", "")]),
        # Names that share no allele are all kept; a nucleotide record is no ARO term.
        ([sequence("CTX-M-38.v1", "MC", "ARO_3"), sequence("CTX-M-3", "MC", "ARO_3"),
          sequence("CTX-M-133.v1", "MC", "ARO_3")], [("CTX-M-3/CTX-M-38.v1/CTX-M-133.v1", "3")]),
        ([sequence("TEM-2", "MT", "ARG_X54604"), sequence("TEM-3", "MU", "-")], [("TEM-2", ""), ("TEM-3", "")]),
    ]
    for sequences, want in cases:
        got = [(m["name"], m["aro"]) for m in card.group_models(sequences)]
        check(got == want, "%s: %s, not %s" % ([s["allele"] for s in sequences], want, got))


def cutoff_rules(card):
    """A model's cut-off: halfway between its best-scoring other protein and its weakest member, at
    least the floor (the highest share of its model's own score any other protein reaches), below
    its weakest member; a model whose other protein scores as high as a member stops the build."""
    def model(ident, family):
        return {"id": ident, "name": ident, "families": [family]}

    def hit(identity, bits, length=300):
        return (identity, length, length, length, bits)

    models = [model("A", "F"), model("B", "F"), model("C", "G")]
    pairs = {("A", "A"): hit(100, 500), ("B", "B"): hit(100, 520), ("C", "C"): hit(100, 300),
             # B is A's close allele (95 %), A is B's.
             ("B", "A"): hit(95, 470), ("A", "B"): hit(95, 490)}
    # g1 is no gene of family F (80 % to A), g2 a fragment of C's gene (close, but over half of it).
    genome = {("g1", "A"): hit(80, 400), ("g1", "B"): hit(79, 390), ("g2", "C"): (99, 140, 150, 300, 280)}
    derived, floor = card.derive_cutoffs(models, pairs, genome)
    check(abs(floor - 0.8) < 1e-9, "the floor is g1's share of A's own score: %s" % floor)
    for name, want in (("A", 435.0), ("B", 440.0), ("C", 240.0)):
        check(abs(derived[name]["cutoff"] - want) < 1e-9, "%s's cut-off %s, not %s" % (name, want, derived[name]))
    genome[("g3", "B")] = hit(85, 495)
    try:
        card.derive_cutoffs(models, pairs, genome)
        check(False, "a protein that is not B's gene above B's weakest member stops the build")
    except SystemExit as e:
        check("B: g3 scores 495.0, its member A 490.0" in str(e), "the build names the model and the proteins: %s" % e)


def bundle_script():
    loader = importlib.machinery.SourceFileLoader("make_bundle", BUNDLE_SCRIPT)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("make_bundle", loader))
    loader.exec_module(module)
    return module


def screening_id(title):
    """A screening title's identifier as the contig screener splits it: set, gene, accession, class."""
    return title.split()[0].split("~~~")


def card_screening(bundle, scratch):
    """The contig-screening "card" set: every record titled by its allele, the accession of the
    source's table and its class, a name or an accession holding a blank included."""
    data = os.path.join(scratch, "card data")
    os.makedirs(data)
    cases = [  # (source name, table's allele, table's accession, screening identifier)
        ("1__AAC(2')_AGly__aac(2')-Ia__1", "aac(2')-Ia", "ARO_3002523",
         ["card", "aac(2')-Ia", "ARO_3002523", "aminoglycoside_antibiotic"]),
        ("321__VgaE_MLS__vga(E) __2220", "vga(E) ", "ARO_3004715",
         ["card", "vga(E)", "ARO_3004715", "macrolide_antibiotic;lincosamide_antibiotic;streptogramin_antibiotic"]),
        ("7__ANT(6)_AGly__ant6-Ia.v1__136", "ant6-Ia.v1", "ARG_ X92945",
         ["card", "ant6-Ia.v1", "ARG_X92945", "aminoglycoside_antibiotic"]),
        ("395__tmexC_Tgc__tmexC1__2413", "tmexC1", "-", ["card", "tmexC1", "", "glycylcycline"])]
    with open(os.path.join(data, "CARD_v3.1.13.fasta"), "w") as f:
        f.write("".join(">%s\nATGAAATAA\n" % name for name, _, _, _ in cases))
    with open(os.path.join(data, "CARD_AMR_clustered.csv"), "w", newline="") as f:
        table = csv.writer(f)
        table.writerow(["clusterid", "allele", "seqID", "accession"])
        for name, allele, accession, _ in cases:
            cluster, _, _, ident = name.split("__")
            table.writerow([cluster, allele, ident, accession])
    got = [(screening_id(t), s) for t, s in bundle.card_screening_records(data)]
    check([g for g, _ in got] == [want for _, _, _, want in cases], "card screening identifiers: %s" % got)
    check(all(s == "ATGAAATAA" for _, s in got), "card screening sequences kept")
    if not os.path.isdir(KLEBORATE):
        print("skipped: the card screening set of the kleborate data needs the data")
        return
    records = bundle.card_screening_records(KLEBORATE)
    with open(os.path.join(KLEBORATE, "CARD_v3.1.13.fasta")) as f:
        count = sum(line.startswith(">") for line in f)
    ids = [screening_id(t) for t, _ in records]
    classes = {bundle.screening_word(c) for c in bundle.CARD["CLASSES"].values()}
    check(len(records) == count, "every CARD sequence screened: %d of %d" % (len(records), count))
    bare = [i for i in ids if len(i) != 4 or "__" in i[1] or not re.fullmatch(r"(AR[OG]_\S+)?", i[2])
            or i[3] not in classes]
    check(not bare, "every card record titled allele, accession and class: %s" % bare[:5])
    check(["card", "vga(E)", "ARO_3004715", "macrolide_antibiotic;lincosamide_antibiotic;streptogramin_antibiotic"]
          in ids, "vga(E) titled by its allele, accession and class")


def resfinder_set(bundle, bin_dir, scratch):
    """The contig-screening "resfinder" set: each gene titled by the classes and phenotypes of all
    its phenotypes.txt rows, those of several rows found by the script; the screener's call on a
    contig carrying such a gene names every class."""
    data = os.path.join(scratch, "resfinder data")
    os.makedirs(data)
    header = "Gene_accession no.\tClass\tPhenotype\tPMID\tMechanism of resistance\tNotes\tRequired_gene\n"
    rows = [("aacX_1_AB000001", "Aminoglycoside, Quinolone", "Tobramycin, Ciprofloxacin"),
            ("sulX_1_AB000002", "Folate pathway antagonist", "Sulfamethoxazole"),
            ("aacX_1_AB000001", "Quinolone", "Ciprofloxacin"),
            ("qnrX_1_AB000003", "Quinolone", "Ciprofloxacin, Nalidixic acid"),
            ("aacX_1_AB000001", "Aminoglycoside, Beta-lactam", "Amikacin, Ampicillin")]
    with open(os.path.join(data, "phenotypes.txt"), "w") as f:
        f.write(header + "".join("%s\t%s\t%s\tunpublished\tEnzymatic modification\t\t\n" % r for r in rows))
    with open(os.path.join(data, "genes.fsa"), "w") as f:
        f.write(">aacX_1_AB000001\nATGAAATAA\n>sulX_1_AB000002\nATGCCCTAA\n>qnrX_1_AB000003\nATGGGGTAA\n")
    got = [screening_id(t)[1:] + [t.split(" ", 1)[1]]
           for t, _ in bundle.resfinder_screening_records([os.path.join(data, "genes.fsa")], data)]
    check(got == [["aacX_1_AB000001", "AB000001", "Aminoglycoside;Quinolone;Beta-lactam",
                   "Aminoglycoside, Quinolone, Beta-lactam resistance: Tobramycin, Ciprofloxacin, Amikacin, Ampicillin"],
                  ["sulX_1_AB000002", "AB000002", "Sulfonamide", "Sulfonamide resistance: Sulfamethoxazole"],
                  ["qnrX_1_AB000003", "AB000003", "Quinolone", "Quinolone resistance: Ciprofloxacin, Nalidixic acid"]],
          "resfinder screening titles: %s" % got)
    if not os.path.isdir(RESFINDER):
        print("skipped: the resfinder set needs resfinder-db")
        return
    finder = bundle.FINDER
    several = finder["genes_of_several_rows"](finder["phenotype_rows"](os.path.join(RESFINDER, "phenotypes.txt")))
    check(several == SEVERAL_ROWS, "the genes of several phenotypes.txt rows: %s" % several)
    files = sorted(os.path.join(RESFINDER, f) for f in os.listdir(RESFINDER) if f.endswith(".fsa"))
    records = bundle.resfinder_screening_records(files)
    titles = {screening_id(t)[1]: t for t, _ in records}
    for gene in several:
        check(screening_id(titles.get(gene, ""))[3:] == ["Aminoglycoside;Quinolone"]
              and " Aminoglycoside, Quinolone resistance: Tobramycin, " in titles.get(gene, ""),
              "%s titled by the classes of all its rows: %s" % (gene, titles.get(gene)))
    if not all(os.access(os.path.join(bin_dir, p), os.X_OK) for p in ("contigscreen", "makelsearchdb")) \
            or not os.path.isfile(FLANK_GENOME):
        print("skipped: the resfinder screening needs contigscreen, makelsearchdb and the HS11286 genome")
        return
    screen = os.path.join(scratch, "screen")
    os.makedirs(os.path.join(screen, "resfinder"))
    bundle.write_records(os.path.join(screen, "resfinder", "sequences"), records)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    subprocess.run([os.path.join(bin_dir, "contigscreen"), "--setupdb", "--datadir", screen], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with lzma.open(FLANK_GENOME, "rt") as f:
        f.readline()
        flank = ""
        while len(flank) < 6000:
            flank += f.readline().strip().upper()
    genes = {}
    for path in files:
        genes.update(bundle.read_fasta(path))
    contigs = os.path.join(scratch, "several rows.fa")
    with open(contigs, "w") as f:
        f.write("".join(">%s\n%s%s%s\n" % (g, flank[:3000], genes[g].upper(), flank[3000:6000]) for g in several))
    run = subprocess.run([os.path.join(bin_dir, "contigscreen"), "--datadir", screen, "--db", "resfinder", contigs],
                         capture_output=True, text=True)
    check(run.returncode == 0, "contigscreen on the contigs: " + run.stderr[-2000:])
    lines = [line.split("\t") for line in run.stdout.splitlines()]
    for gene in several:
        cells = next((c for c in lines[1:] if len(c) == 15 and c[1] == c[5] == gene), [""] * 15)
        check((cells[5], cells[9], cells[10], cells[14]) == (gene, "100.00", "100.00", "Aminoglycoside;Quinolone")
              and cells[13].startswith("Aminoglycoside Quinolone resistance: Tobramycin "),
              "%s screened with both its classes: %s" % (gene, cells))


def virulence_set(bundle, bin_dir, scratch):
    """The contig-screening "vfdb" set: the virulence alleles of the kleborate data without its
    "delete_..." decoys (copies of another gene's alleles), each allele once, none lost, each titled
    by its allele; on NTUH-K2044 the plasmid's rmpA2 is then named by an rmpA2 allele, not a decoy,
    and its rmp genes by their alleles."""
    # A title names its allele: as it stands, or by the allele field of the rmp file's form; a
    # title of "__" fields in another form stops the build (None) rather than name a gene oddly.
    for title, allele in (("ybtS_9", "ybtS_9"), ("rmpA2_3", "rmpA2_3"), ("2__rmpC__rmpC_6__46", "rmpC_6"),
                          ("3__rmpD__rmpD_38__104", "rmpD_38"), ("1__rmpA__rmpC_6__46", None),
                          ("rmpA__rmpA_1", None), ("1__rmpA__rmpA_1__1__2", None)):
        try:
            got = bundle.virulence_allele(title, "rmp_alleles.fasta")
        except SystemExit as e:
            got = None
            check("rmp_alleles.fasta" in str(e) and title in str(e), "the refusal names the file and title: %s" % e)
        check(got == allele, "the allele of %s: %s" % (title, got))
    if not os.path.isdir(KLEBORATE):
        print("skipped: the virulence set needs the kleborate data")
        return

    def parse(records):
        out = []
        for r in records:
            lines = r.split("\n")
            out.append((lines[0][1:].split()[0], "".join(lines[1:]).upper()))
        return out

    made = bundle.virulence_records(KLEBORATE)
    source = []
    for name in sorted(os.listdir(KLEBORATE)):
        if name.endswith("_alleles.fasta") or name == "rmpA2.fasta":
            with open(os.path.join(KLEBORATE, name)) as f:
                source += [">" + r for r in re.split(r"^>", f.read(), flags=re.M)[1:]]
    got, given = parse(made), parse(source)
    names = [n for n, _ in got]
    decoys = [(n, q) for n, q in given if n.startswith("delete_")]
    check(decoys and not [n for n in names if n.startswith("delete_")], "no decoy in the virulence set")
    check(len(names) == len(set(names)) == len(given) - len(decoys), "each allele of the source once: %d of %d" % (
        len(names), len(given)))
    # Each record the source's, in its order, titled by its allele: the rmp file's
    # "<n>__<gene>__<allele>__<n>" titles by their allele field, which begins with their gene.
    kept = [r for r in source if not r.startswith(">delete_")]
    want = []
    for r in kept:
        title, _, rest = r.partition("\n")
        fields = title[1:].split("__")
        check(len(fields) in (1, 4) and (len(fields) == 1 or fields[2].startswith(fields[1] + "_")),
              "a source title of an allele: %s" % title)
        want.append(">" + (fields[2] if len(fields) == 4 else fields[0]) + "\n" + rest)
    check(made == want, "the alleles as the source writes them, titled by allele: %s" % [
        (m.split("\n")[0], w.split("\n")[0]) for m, w in zip(made, want) if m != w][:5])
    check(all(re.fullmatch(r"[A-Za-z0-9]+_\d+", n) for n in names), "every title an allele: %s" % [
        n for n in names if not re.fullmatch(r"[A-Za-z0-9]+_\d+", n)][:5])
    check(sum(n.startswith(("rmpA_", "rmpC_", "rmpD_")) for n in names) == 218, "the 218 rmp alleles by name")
    sequences = {q for _, q in got}
    check(all(q in sequences for _, q in decoys), "every allele a decoy copies is in the set")

    # The README's list of the set's loci names every one the set holds: the four operons by the
    # siderophore or toxin they make, the rmp genes one by one.
    genes = {n.split("_")[0] for n in names}
    operons = {"ybt": "yersiniabactin", "clb": "colibactin", "iuc": "aerobactin", "iro": "salmochelin"}
    held = {operons.get(g[:3], g) for g in genes if g[:3] in operons or g.startswith("rmp")}
    with open(os.path.join(HERE, "README.md")) as f:
        readme = " ".join(f.read().split())
    listed = re.search(r'the "vfdb" screening set holds only those virulence loci of Klebsiella \(([^)]*)\)', readme)
    named = set(re.split(r", | and ", listed.group(1))) if listed else set()
    check(named == held, "the README's vfdb loci %s, the set's %s" % (sorted(named), sorted(held)))

    genome = os.path.join(HERE, "data/kleborate-examples/usr/share/doc/kleborate/examples/data/NTUH-K2044.fna.xz")
    if not all(os.access(os.path.join(bin_dir, p), os.X_OK) for p in ("contigscreen", "makelsearchdb")) or \
            not os.path.isfile(genome):
        print("skipped: the virulence screening of NTUH-K2044 needs contigscreen, makelsearchdb and the genome")
        return
    data = os.path.join(scratch, "screening")
    os.makedirs(os.path.join(data, "vfdb"))
    with open(os.path.join(data, "vfdb", "sequences"), "w") as f:
        f.writelines(made)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    subprocess.run([os.path.join(bin_dir, "contigscreen"), "--setupdb", "--datadir", data], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    contigs = os.path.join(scratch, "NTUH-K2044.fna")
    with lzma.open(genome) as f, open(contigs, "wb") as out:
        shutil.copyfileobj(f, out)
    run = subprocess.run([os.path.join(bin_dir, "contigscreen"), contigs, "--db", "vfdb", "--datadir", data,
                          "--threads", str(min(4, os.cpu_count() or 1))], capture_output=True, text=True, env=env)
    rows = [line.split("\t") for line in run.stdout.splitlines()[1:]]
    check(run.returncode == 0 and rows, "NTUH-K2044 screened: " + run.stderr[-500:])
    rmpa2 = [r[5] for r in rows if r[1:4] == ["AP006726.1", "204155", "204790"]]
    check(len(rmpa2) == 1 and rmpa2[0].startswith("rmpA2_"), "NTUH-K2044's plasmid rmpA2 named %s" % rmpa2)
    check(not [r for r in rows if r[5].startswith("delete_")], "no decoy reported")
    # Its rmp loci, on the chromosome's ICEKp and on the plasmid, called and described by their
    # alleles. rmpA_54 is rmpA2_3 base for base: of the two the set's earlier record is taken.
    rmp = [(r[1], r[2], r[5], r[13]) for r in rows if r[5].startswith("rmp")]
    check(rmp == [("AP006725.1", "3444858", "rmpC_6", "rmpC_6"), ("AP006725.1", "3445589", "rmpD_38", "rmpD_38"),
                  ("AP006725.1", "3445784", "rmpA_11", "rmpA_11"), ("AP006726.1", "10701", "rmpA_2", "rmpA_2"),
                  ("AP006726.1", "11353", "rmpD_2", "rmpD_2"), ("AP006726.1", "11864", "rmpC_2", "rmpC_2"),
                  ("AP006726.1", "204155", "rmpA2_3", "rmpA2_3")], "NTUH-K2044's rmp calls by allele: %s" % rmp)
    order = {n: i for i, (n, _) in enumerate(got)}
    seq = dict(got)
    check("rmpA_54" in seq and seq["rmpA_54"] == seq.get("rmpA2_3") and order["rmpA2_3"] < order["rmpA_54"],
          "rmpA2_3 and its copy rmpA_54, the earlier first in the set")


def read_tsv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def held_out_build(bin_dir, scratch):
    out = os.path.join(scratch, "card")
    run = subprocess.run([sys.executable, CARD_BUILDER, "--check", KLEBORATE, out, bin_dir], capture_output=True,
                         text=True)
    print(run.stdout)
    check(run.returncode == 0 and "check: passed" in run.stdout, "the held-out check passes: " + run.stderr[-3000:])
    if not os.path.isfile(os.path.join(out, "check.tsv")):
        return
    calls = read_tsv(os.path.join(out, "check.tsv"))
    doc = json.load(open(os.path.join(out, "card.json")))
    models = {k: v for k, v in doc.items() if k.isdigit()}
    family = {k: {c["category_aro_name"] for c in v["ARO_category"].values()
                  if c["category_aro_class_name"] == "AMR Gene Family"} for k, v in models.items()}

    def of(strain, level=None):
        return [c for c in calls if c["strain"] == strain and (level is None or c["Cut_Off"] == level)]

    # No call for a chromosomal protein that is not the model's gene.
    for strain, families in (("MG1655", {"CMY"}), ("USA300", {"Dfr"}), ("MGH78578", {"FosA"}),
                             ("HS11286", {"FosA"}), ("KlebPoor", {"FosA"})):
        wrong = [c for c in of(strain) if family.get(c["Model_ID"], set()) & families]
        check(not wrong, "%s: no call of a %s model: %s" % (strain, "/".join(families), wrong))
    check(not [c for c in calls if c["gene"] != "yes"], "every call is of the model's gene")
    # Exact acquired genes Perfect under the shared names; the floR at 91 % Strict.
    for strain, name, count in (("MGH78578", "TEM-1", 2), ("HS11286", "TEM-1", 3), ("HS11286", "SHV-11", 1),
                                ("HS11286", "KPC-2", 1), ("HS11286", "CTX-M-14", 2)):
        got = [c for c in of(strain, "Perfect") if c["Best_Hit_ARO"] == name]
        check(len(got) == count, "%s: %d exact %s Perfect: %s" % (strain, count, name, got))
    check(len(of("KlebPoor", "Perfect")) >= 6, "the assembly's acquired genes are Perfect: %s" % of("KlebPoor"))
    flor = [c for c in of("HS11286", "Strict") if c["Best_Hit_ARO"].startswith("floR")]
    check(len(flor) == 1 and 90 < float(flor[0]["Best_Identities"]) < 93, "HS11286's floR Strict: %s" % flor)
    names = {m["model_name"] for m in models.values()}
    check(not names & {"TEM-1D.v1", "SHV-11.v1", "SHV-11.v2"} and {"TEM-1", "SHV-11"} <= names,
          "one model per protein, under the shared name")

    # No accession or date the source does not give.
    with open(os.path.join(KLEBORATE, "CARD_AMR_clustered.csv"), newline="") as f:
        given = {r["accession"][4:] for r in csv.DictReader(f) if r["accession"].startswith("ARO_")}
    made = [m["model_name"] for m in models.values() if m["ARO_accession"] and m["ARO_accession"] not in given]
    check(not made, "every ARO accession is one the source gives: %s" % made[:5])
    check(all(not m["ARO_id"] and "NCBI_taxonomy" not in next(iter(m["model_sequences"]["sequence"].values()))
              for m in models.values()), "no ARO identifier nor taxonomy the source does not give")
    check(all(not c["category_aro_accession"] and not c["category_aro_cvterm_id"]
              for m in models.values() for c in m["ARO_category"].values()), "no category accession")
    tem1 = next(m for m in models.values() if m["model_name"] == "TEM-1")
    check(tem1["ARO_accession"] == "3000873" and "TEM-1D.v1" in tem1["model_description"],
          "TEM-1 carries its sequence's ARO term and names both sequences: %s" % tem1["model_description"])
    meta = doc["_metadata"]
    check("date" not in meta and meta.get("source_version", "").startswith("kleborate 2."),
          "the document names the package's version, no date: %s" % meta)

    # Each cut-off between the model's other proteins and its members.
    for row in read_tsv(os.path.join(out, "cutoffs.tsv")):
        cutoff = float(row["cutoff"])
        if not float(row["best_other_score"]) < cutoff <= float(row["weakest_member_score"]) < float(
                row["own_score"]) + 1:
            check(False, "the cut-off of %s lies between its other proteins and its members: %s" % (row["model_name"],
                                                                                                    row))
            break


def tree_paths(data, roots):
    """The absolute paths into any of `roots` (their spellings as bytes) that the bytes hold: each
    one from a root that begins a word or follows a slash (a file address, a doubled slash), not the
    tail of another path nor a pattern such as "*/root/...", and is the whole root or goes on below
    it, up to the end of its text."""
    found = set()
    for root in roots:
        for m in re.finditer(rb"(?<![^\x00-\x20\"'=:;,(\[{<>/])" + re.escape(root) + rb"(?=[/\x00-\x20\"':;,)\]}<>]|$)",
                             data):
            end = re.compile(rb"[\x00-\x20\x7f\"'<>]|$").search(data, m.start()).start()
            found.add(data[m.start():end].decode("utf-8", errors="replace"))
    return sorted(found)


def shipped_paths(bin_dir):
    """No program the bundle takes (make-bundle's own choice of the build's programs) holds an
    absolute path into the build folder or the source tree, under either's own spelling or its
    real path: such a program reads nothing there once it is copied elsewhere or the build folder
    is cleaned, and reads whatever someone else puts there."""
    roots = sorted({os.fsencode(p) for d in (os.path.dirname(bin_dir), HERE)
                    for p in (os.path.abspath(d), os.path.realpath(d))})
    # The reading of the paths, on texts of both kinds and their near misses.
    root = roots[0]
    cases = [(b"\x00" + root + b"/tools/x/static\x00", [root + b"/tools/x/static"]),
             (b"see '" + root + b"'.\x00file://" + root + b"/a b\x00", [root, root + b"/a"]),
             (b"\x00" + root + b"al/y\x00" + b"*" + root + b"/z\x00/srv" + root + b"\x00", [])]
    for data, want in cases:
        got = tree_paths(data, [root])
        check(got == [w.decode() for w in want], "paths read from %r: %s" % (data, got))
    programs = bundle_script().deliverables(bin_dir)
    check(bool(programs), "the build's programs found in %s" % bin_dir)
    for p in programs:
        with open(os.path.join(bin_dir, p), "rb") as f:
            held = tree_paths(f.read(), roots)
        check(not held, "%s holds paths of the build folder or the source tree: %s" % (p, held))


def write_wrapped(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">%s\n%s\n" % (name, "\n".join(seq[i:i + 70] for i in range(0, len(seq), 70))))


def moved_bundle_asmqual(bin_dir, scratch):
    """asmqual of a bundle that make-bundle made, copied to another folder and run where the build
    folder and the source tree are out of sight (empty folders mounted over them in a private mount
    namespace): given a reference, it writes the contig browser, contigview.html and the folder
    contigview, byte for byte as the build's own asmqual does beside its tree."""
    asmqual = os.path.join(bin_dir, "asmqual")
    bundle = bundle_script()
    if not os.access(asmqual, os.X_OK) or bundle.missing_sources(["orvan-engine"]):
        print("skipped: a moved bundle's asmqual needs asmqual and the data %s" % bundle.missing_sources(
            ["orvan-engine"]))
        return
    if not shutil.which("unshare") or subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode != 0:
        print("skipped: a moved bundle's asmqual needs a private mount namespace (unshare -rm)")
        return
    real = sorted({os.path.realpath(d) for d in (os.path.dirname(bin_dir), HERE)})
    hidden = [d for d in real if not any(d.startswith(o + os.sep) for o in real if o != d)]
    if any(os.path.realpath(scratch).startswith(d + os.sep) for d in hidden):
        check(False, "the scratch folder %s lies in the tree the moved bundle's run hides" % scratch)
        return

    # A bundle of the build's asmqual and a stand-in engine, then copied elsewhere.
    c = os.path.join(scratch, "asmqual bundle")
    fake_build(os.path.join(c, "b"), ["orvan-engine", "asmqual"])
    fake_program(os.path.join(c, "b"), "orvan-engine", 'mkdir -p "$2/databases"')
    shutil.copy2(asmqual, os.path.join(c, "b", "bin", "asmqual"))
    made = bundle_of_build(c)
    check(made.returncode == 0, "a bundle of the build's asmqual made: " + made.stderr[-800:])
    if made.returncode != 0:
        return
    moved = os.path.join(scratch, "moved bundle")
    shutil.copytree(os.path.join(c, "out"), moved, symlinks=True)
    shutil.rmtree(c)

    # A two-sequence reference and contigs cut from it: one whole, one joining both, one reversed.
    rng = random.Random(7)
    a = "".join(rng.choice("ACGT") for _ in range(24000))
    b = "".join(rng.choice("ACGT") for _ in range(9000))
    rc = a[15000:21000][::-1].translate(str.maketrans("ACGT", "TGCA"))
    run_dir = os.path.join(scratch, "asmqual run")
    os.makedirs(run_dir)
    write_wrapped(os.path.join(run_dir, "ref.fa"), [("chrA", a), ("chrB", b)])
    write_wrapped(os.path.join(run_dir, "contigs.fa"),
                  [("whole", a[:12000]), ("joined", a[12000:15000] + b[:4000]), ("reversed", rc)])
    args = ["-r", "ref.fa", "contigs.fa", "--threads", "1", "-o"]
    beside = subprocess.run([asmqual] + args + ["beside"], cwd=run_dir, capture_output=True, text=True)
    # Inside the namespace: the hiding folders mounted, the build's programs' list out of sight, then asmqual.
    hide = "".join("mount -t tmpfs hidden %s || exit 97\n" % shlex.quote(d) for d in hidden)
    hide += "! test -e %s || exit 98\nexec \"$@\"\n" % shlex.quote(os.path.join(os.path.dirname(bin_dir),
                                                                               "programs.txt"))
    away = subprocess.run(["unshare", "-rm", "sh", "-c", hide, "sh", os.path.join(moved, "bin", "asmqual")] + args +
                          ["moved"], cwd=run_dir, capture_output=True, text=True)
    check(beside.returncode == 0, "asmqual beside its tree: " + beside.stderr[-800:])
    check(away.returncode == 0, "the moved bundle's asmqual, its tree hidden: status %d %s" % (
        away.returncode, away.stderr[-800:]))
    if beside.returncode != 0 or away.returncode != 0:
        return
    written = {}
    for out in ("beside", "moved"):
        folder = os.path.join(run_dir, out)
        page = os.path.join(folder, "contigview.html")
        written[out] = (tree(os.path.join(folder, "contigview")),
                        open(page, "rb").read() if os.path.isfile(page) else None)
    check(written["beside"][1] is not None and "viewers/d3.js" in written["beside"][0] and
          "viewers/contigs_chrA_alignment.html" in written["beside"][0],
          "asmqual beside its tree writes the browser: %s" % sorted(written["beside"][0]))
    check(written["moved"][1] is not None and written["moved"][0], "the moved bundle's asmqual writes contigview.html "
          "and contigview/: %s" % sorted(written["moved"][0]))
    check(written["moved"] == written["beside"], "the moved bundle's browser as the build's: %s" % sorted(
        set(written["moved"][0].items()) ^ set(written["beside"][0].items())))


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="make bundle test ")
    try:
        refusals(bin_dir, scratch)
        deliverables(scratch)
        nothing_left(scratch)
        inputs_kept(scratch)
        interrupted(scratch)
        stopped(scratch)
        kept_apart(scratch)
        lock_files(scratch)
        program_versions(scratch)
        shipped_paths(bin_dir)
        moved_bundle_asmqual(bin_dir, scratch)
        card = builder()
        naming_rules(card)
        cutoff_rules(card)
        card_screening(bundle_script(), scratch)
        resfinder_set(bundle_script(), bin_dir, scratch)
        virulence_set(bundle_script(), bin_dir, scratch)
        if all(os.access(os.path.join(bin_dir, p), os.X_OK) for p in CARD_PROGRAMS) and os.path.isdir(KLEBORATE):
            held_out_build(bin_dir, scratch)
        else:
            print("skipped: the held-out build needs %s and the kleborate data" % ", ".join(CARD_PROGRAMS))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
