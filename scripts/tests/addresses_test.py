#!/usr/bin/env python3
"""No web address that does not exist in what the project ships or what its programs print and
write: the project has no web site, repository or issue tracker of its own, so an address naming
it or one of its programs, or a host reserved for examples (example, .example, .invalid, .test,
.localhost), is made up. Addresses of real outside resources (the tools' home pages the report
modules link, the typing database's site, the public DTDs and XML namespaces) may stay.

The sources: every file of the tree but the outside code (third_party), the real-data folder and
the tests' own inputs. The programs (with BIN_FOLDER): every program's help and version, and the
texts known to carry an address or a pointer to help (the assembler's error, the profile tools'
banners, the marker finder's update, the report aggregator's page on our own tools' reports).

Usage: addresses_test.py SOURCE_FOLDER [BIN_FOLDER]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LIMIT = 60  # seconds a program may take; each takes well under one
ADDRESS = re.compile(r"\b(?:https?|ftp)://[^\s\"'<>`\\)\]]*", re.IGNORECASE)
# Hosts written without a scheme ("orvan-arg-vivadurir.example/annotwell").
BARE_HOST = re.compile(r"\b[a-z0-9-]+(?:\.[a-z0-9-]+)*\.(?:example|invalid)\b", re.IGNORECASE)
RESERVED_TOP = {"example", "invalid", "test", "localhost"}
RESERVED_DOMAINS = {"example.com", "example.net", "example.org"}
# The one made-up address the tree may hold: the origin an offline report page resolves its
# relative links against, so that a link into the sample folder is told from any real one. It is
# reserved so that it can never be fetched, and no text shows it.
PLACEHOLDER_ORIGIN = ("engine/src/reports/offline_page.hpp", "https://orvan-report.invalid")
SKIPPED_FOLDERS = {"third_party", ".git", "tests", "fuzz"}

passed, failed = [], []


def check(ok, what, detail=""):
    (passed if ok else failed).append(what)
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else "\n     " + detail.replace("\n", "\n     ")))


def our_names(source):
    """The project's name and its programs' (tools/ and the libraries with a name of their own),
    and the outside report service the aggregator's settings call kestrune, which has no address."""
    names = {"orvan", "kestrune", "profeng", "lsearch"}
    for folder in ("tools", "libs"):
        for name in os.listdir(os.path.join(source, folder)):
            if name not in ("adapters", "base", "search", "profile"):  # words a real address may hold
                names.add(name.lower())
    return names


def made_up(address, names):
    """Why an address cannot exist, or None."""
    lowered = address.lower()
    rest = lowered.split("://", 1)[1] if "://" in lowered else lowered
    host = re.split(r"[/:?#]", rest, maxsplit=1)[0].strip(".")
    if not host:
        return None  # no address: a scheme alone, or a local file
    labels = host.split(".")
    if labels[-1] in RESERVED_TOP or ".".join(labels[-2:]) in RESERVED_DOMAINS:
        return "a host reserved for examples"
    for name in sorted(names):
        if name in lowered:
            return "names " + name + ", which has no web address"
    return None


def scan(text, names):
    """The made-up addresses of a text, with their reasons."""
    found = []
    addresses = list(ADDRESS.finditer(text))
    spans = [m.span() for m in addresses]
    bare = [m for m in BARE_HOST.finditer(text) if not any(a <= m.start() < b for a, b in spans)]
    for match in addresses + bare:
        why = made_up(match.group(0), names)
        if why:
            found.append((match.group(0), why))
    return found


def source_files(source):
    for root, dirs, files in os.walk(source):
        relative_root = os.path.relpath(root, source)
        # At the top, the build folders and the real-data link are no part of the tree.
        top = relative_root == "."
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not (
            top and (d.startswith("build") or os.path.islink(os.path.join(root, d)))))
        for name in sorted(files):
            yield os.path.normpath(os.path.join(relative_root, name))


def check_sources(source, names):
    bad = []
    count = 0
    for relative in source_files(source):
        path = os.path.join(source, relative)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue  # a binary file (an archive of a fixture, an image)
        count += 1
        for address, why in scan(data.decode("utf-8", "replace"), names):
            if (relative, address) != PLACEHOLDER_ORIGIN:
                bad.append("%s: %s (%s)" % (relative, address, why))
    check(count > 1000 and not bad, "no made-up address in the %d source files" % count, "\n".join(bad))


def run(argv, cwd, env=None):
    try:
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=LIMIT, env=env)
        return done.stdout + done.stderr
    except subprocess.TimeoutExpired as e:
        return (e.stdout or b"").decode("utf-8", "replace") + (e.stderr or b"").decode("utf-8", "replace")


def files_text(folder):
    text = ""
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            if b"\0" not in data:
                text += "\n" + data.decode("utf-8", "replace")
    return text


def check_text(what, text, names, must_hold=None):
    bad = ["%s (%s)" % found for found in scan(text, names)]
    missing = [] if must_hold is None or must_hold in text else ["does not say: " + must_hold]
    check(not bad and not missing, what, "\n".join(bad + missing) + "\n--- output ---\n" + text[-3000:])


def check_programs(source, bin_folder, names, work):
    programs = sorted(p for p in os.listdir(bin_folder)
                      if not p.startswith("bench_") and os.access(os.path.join(bin_folder, p), os.X_OK)
                      and os.path.isfile(os.path.join(bin_folder, p)))
    check(len(programs) > 5, "programs to run in " + bin_folder, " ".join(programs))
    text = ""
    for program in programs:
        for option in ("--help", "--version"):
            text += run([os.path.join(bin_folder, program), option], work)
    check_text("every program's help and version (%d programs)" % len(programs), text, names)

    def program(name):
        path = os.path.join(bin_folder, name)
        return path if os.path.isfile(path) else None

    if program("graphasm-driver"):
        out = os.path.join(work, "assembly")
        said = run([program("graphasm-driver"), "-s", os.path.join(work, "missing.fq"), "-o", out], work)
        check_text("the assembler's error and its log", said + files_text(out), names,
                   "In case you have troubles running GraphAsm, see README.md of ORVAN ARG VIVADURIR for help.")
    db = os.path.join(source, "tools", "markerhunt", "tests", "data", "db")
    if program("profsearch") and program("profpress"):
        library = os.path.join(work, "AMR.LIB")
        shutil.copy(os.path.join(db, "AMR.LIB"), library)
        said = run([program("profsearch"), library, os.path.join(db, "AMRProt.fa")], work)
        said += run([program("profpress"), library], work)
        check_text("the profile tools' banners", said, names, "# PROFENG 3.4 (December 2026); ORVAN ARG VIVADURIR")
    if program("markerhunt"):
        # No download program on the search path: a release address built in would be tried otherwise.
        env = dict(os.environ, PATH=work)
        env.pop("MARKERHUNT_RELEASE_BASE", None)
        said = run([program("markerhunt"), "--update", "--database", os.path.join(work, "markers")], work, env)
        check_text("the marker finder's update with no release folder named", said, names,
                   "set MARKERHUNT_RELEASE_BASE")
    if program("reportfold"):
        fixtures = os.path.join(source, "tools", "reportfold", "reportfold-modules", "tests", "data", "own_tools")
        out = os.path.join(work, "report")
        said = run([program("reportfold"), fixtures, "--outdir", out], work)
        page = files_text(out)
        check_text("the report page and data on our own tools' reports", said + page, names,
                   "readlens")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    names = our_names(source)
    # The rule itself, on the addresses that were made up and on real ones.
    for address, want in (("https://github.com/orvan-arg-vivadurir/orvan/issues", True),
                          ("https://orvan-arg-vivadurir.example/readlens", True),
                          ("orvan-arg-vivadurir.example/annotwell", True),
                          ("https://orvan.invalid/profeng", True),
                          ("https://kestrune.io", True),
                          ("https://ftp.ncbi.nlm.nih.gov/pathogen/Antimicrobial_resistance/MarkerHuntPlus/", True),
                          ("http://www.ncbi.nlm.nih.gov/dtd/NCBI_LsearchOutput.dtd", True),
                          ("https://pubmlst.org/", False),
                          ("https://github.com/rrwick/Porechop", False),
                          ("http://www.w3.org/2000/svg", False),
                          ("file:///usr/share/x", False)):
        found = [a for a, _ in scan(address, names)]
        check(bool(found) == want, "%s is %s" % (address, "made up" if want else "kept"), str(found))
    check_sources(source, names)
    if len(sys.argv) == 3:
        work = tempfile.mkdtemp(prefix="addresses-")
        try:
            check_programs(source, os.path.abspath(sys.argv[2]), names, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (len(passed), len(failed)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
