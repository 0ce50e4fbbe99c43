#!/usr/bin/env python3
"""scripts/make-bundle given a prepared annotation database folder (--annotation-db): a folder that
scripts/build-annotation-db has not finished (no marker file: a half-made or foreign folder) is
refused before anything is made, so no bundle differs from a fresh one unnoticed.

Usage: make_bundle_test.py BIN_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="make bundle test ")
    try:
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
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("ok")


if __name__ == "__main__":
    main()
