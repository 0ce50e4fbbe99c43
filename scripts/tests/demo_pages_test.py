#!/usr/bin/env python3
"""scripts/demo-pages on folders it cannot use: an empty folder, a stage's folder (neither a run nor
a sample with pages) end it with the engine's own message and status 1, and a sample whose reports
are files and texts only with one line of its own; none writes anything (no index.html). An engine
that cannot be started (no such file, a folder) is said in one line, never a traceback. The valid
twin, a sample folder with a page, gets its viewer and its page.

Usage: demo_pages_test.py BIN_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WRITER = os.path.join(HERE, "scripts", "demo-pages")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    engine = os.path.join(os.path.abspath(sys.argv[1]), "orvan-engine")
    scratch = tempfile.mkdtemp(prefix="demo pages test ")
    try:
        empty = os.path.join(scratch, "empty")
        os.makedirs(empty)
        sample = os.path.join(scratch, "S1")
        write(os.path.join(sample, "01_qc", "readscrub", "readscrub.html"), "<html><body>S1</body></html>")
        stage = os.path.join(sample, "01_qc", "readscrub")
        texts = os.path.join(scratch, "texts", "S2")
        write(os.path.join(texts, "01_qc", "readscrub", "S2_readscrub.json"), "{}")
        not_a_sample = ("Aucune page dans {f} : ce n'est ni un dossier d'analyse (request.json) ni un dossier "
                        "d'échantillon qui ait des pages ; il ne contient aucune analyse\n")
        cases = [  # (what, engine, folder, status, standard error, or None for a written sample)
            ("an empty folder", engine, empty, 1, not_a_sample.format(f=empty)),
            ("a stage's folder", engine, stage, 1, not_a_sample.format(f=stage)),
            ("a sample of texts only", engine, texts, 1,
             "demo-pages: no page in %s: its reports are files and texts only\n" % texts),
            ("no engine there", os.path.join(scratch, "no-engine"), sample, 1,
             "demo-pages: cannot start the engine %s: No such file or directory\n" % os.path.join(scratch, "no-engine")),
            ("a folder as the engine", scratch, sample, 1,
             "demo-pages: cannot start the engine %s: Permission denied\n" % scratch),
            ("a sample with a page", engine, sample, 0, None),
        ]
        for n, (what, program, folder, status, said) in enumerate(cases):
            pages = os.path.join(scratch, "pages %d" % n)
            run = subprocess.run([WRITER, program, folder, pages], capture_output=True, text=True)
            check(run.returncode == status, "%s: status %d: %s" % (what, run.returncode, run.stderr[-800:]))
            if said is not None:
                check(run.stderr == said, "%s: said %r, not %r" % (what, run.stderr[-800:], said))
                check(not os.path.lexists(pages), "%s: nothing written: %s" % (what, os.path.lexists(pages)))
            else:
                check(os.path.isfile(os.path.join(pages, "index.html"))
                      and os.path.isfile(os.path.join(pages, "01_qc", "readscrub", "readscrub.html")),
                      "%s: its viewer and its page: %s" % (what, run.stdout + run.stderr))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("ok")


if __name__ == "__main__":
    main()
