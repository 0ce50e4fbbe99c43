#!/usr/bin/env python3
"""One-byte damage of a refhits database, run through every command that reads one.

Indexes about 6 kb of the installed colistin resistance genes, simulates 400 reads from them and
records what each command gives on the sound database. Then, for each of the four database files
in turn and for a fixed time, it sets one byte of a fresh copy to another value (half of the time
inside a header field) and runs the commands on it, each bounded by a timeout. It counts hangs,
deaths by a signal, changed header fields that a command reading the file accepted (exit 0), and
other changes accepted with another result than the sound database's (a damage inside a name, a
base or a score may give another valid database: these are counted, not failures).

usage: bench/refhits/index-damage-probe.py BIN [--seconds S] [--jobs J] [--seed N] [--keep DIR]
Exit status 1 when any hang, signal or accepted header change was seen.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

GENES = "/usr/share/resfinder/db/colistin.fsa"
FILES = [".comp.b", ".length.b", ".seq.b", ".name"]
TIMEOUT = 10

# Header fields (name, offset, width) of each file; the index's trailer is found from its end.
COMP_HEADER = [("DB_size", 0, 4), ("mlen", 4, 4), ("prefix_len", 8, 4), ("prefix", 12, 8), ("size", 20, 8),
               ("n", 28, 8), ("v_index", 36, 8), ("null_index", 44, 8)]
COMP_TRAILER = [("kmersize", -8, 4), ("flag", -4, 4)]
# The length file's header is its count; value 0 (the indexing k-mer size) is a value like the
# lengths: any of 1 to 32 is a sound database's, and only others can be told from the file.
LENGTH_HEADER = [("count", 0, 4)]

# The commands, the database files each reads, and the outputs compared with the sound run's.
COMMANDS = {
    "map": (["-i", "{reads}", "-o", "{w}/res", "-t_db", "{w}/db"], FILES, ["res.res", "res.fsa", "res.aln"]),
    "map-mmap": (["-i", "{reads}", "-o", "{w}/mres", "-t_db", "{w}/db", "-mmap"], FILES, ["mres.res", "mres.aln"]),
    "db": (["db", "-t_db", "{w}/db"], [".comp.b", ".seq.b"], ["stdout"]),
    "index-t_db": (["index", "-i", "{ctg}", "-o", "{w}/new", "-t_db", "{w}/db"], FILES,
                   ["new.comp.b", "new.length.b", "new.seq.b", "new.name"]),
    "cmp": (["cmp", "-t_db", "{w}/db", "-s_db", "{sound}/db"], [".comp.b"], ["stderr"]),
    "seq2fasta": (["seq2fasta", "-t_db", "{w}/db"], [".length.b", ".seq.b", ".name"], ["stdout"]),
    "merge": (["merge", "-o", "{w}/mrg", "-t_db", "{w}/db", "-s_db", "{other}/other"], FILES,
              ["mrg.comp.b", "mrg.length.b", "mrg.seq.b", "mrg.name"]),
    "update": (["update", "-t_db", "{w}/db", "-v", "1415"], [".comp.b", ".length.b"], []),
}


def fasta_records(path):
    name, seq = None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    yield name, "".join(seq)
                name, seq = line[1:], []
            elif line:
                seq.append(line)
    if name is not None:
        yield name, "".join(seq)


def prepare(binary, root, rng):
    records = list(fasta_records(GENES))
    chosen, total = [], 0
    for name, seq in records:
        if total > 6000:
            break
        chosen.append((name, seq))
        total += len(seq)
    with open(f"{root}/ref.fa", "w") as f:
        f.writelines(f">{n}\n{s}\n" for n, s in chosen)
    with open(f"{root}/reads.fq", "w") as f:
        for i in range(400):
            _, s = rng.choice(chosen)
            p = rng.randrange(0, len(s) - 100)
            f.write(f"@r{i}\n{s[p:p + 100]}\n+\n{'I' * 100}\n")
    with open(f"{root}/ctg.fa", "w") as f:
        f.write(f">ctg\n{records[len(chosen) + 2][1]}\n")
    with open(f"{root}/other.fa", "w") as f:
        f.write(f">other\n{records[len(chosen) + 5][1]}\n")
    for sub, fa, db in (("sound", "ref.fa", "db"), ("other", "other.fa", "other")):
        os.makedirs(f"{root}/{sub}")
        subprocess.run([binary, "index", "-i", f"{root}/{fa}", "-o", f"{root}/{sub}/{db}"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(binary, root, name, work):
    words, _, outputs = COMMANDS[name]
    values = {"reads": f"{root}/reads.fq", "ctg": f"{root}/ctg.fa", "w": work, "sound": f"{root}/sound",
              "other": f"{root}/other"}
    argv = [binary] + [w.format(**values) for w in words]
    try:
        p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return "hang", None, b""
    result = []
    for out in outputs:
        if out == "stdout":
            result.append(p.stdout)
        elif out == "stderr":
            result.append(p.stderr.replace(work.encode(), b"{w}"))
        else:
            try:
                with open(f"{work}/{out}", "rb") as f:
                    result.append(f.read())
            except OSError:
                result.append(None)
    status = "signal" if p.returncode < 0 else ("ok" if p.returncode == 0 else "refused")
    return status, result, p.stderr[-300:]


def header_field(suffix, size, offset):
    fields = []
    if suffix == ".comp.b":
        fields = COMP_HEADER + [(n, size + o, w) for n, o, w in COMP_TRAILER]
    elif suffix == ".length.b":
        fields = LENGTH_HEADER
    for name, start, width in fields:
        if start <= offset < start + width:
            return name
    return None


def trial(binary, root, suffix, seed, sound_results):
    rng = random.Random(seed)
    work = tempfile.mkdtemp(dir=root, prefix="t")
    try:
        for f in FILES:
            shutil.copy(f"{root}/sound/db{f}", f"{work}/db{f}")
        path = f"{work}/db{suffix}"
        with open(path, "rb") as f:
            data = bytearray(f.read())
        fields = [o for o in range(len(data)) if header_field(suffix, len(data), o)]
        offset = rng.choice(fields) if fields and rng.random() < 0.5 else rng.randrange(len(data))
        old = data[offset]
        data[offset] = rng.choice([v for v in range(256) if v != old])
        with open(path, "wb") as f:
            f.write(data)
        field = header_field(suffix, len(data), offset)
        events = []
        for name, (_, reads, _) in COMMANDS.items():
            if suffix not in reads and name != "update":
                continue
            # update rewrites the database in place: it runs on a copy of its own.
            cwork = work
            if name == "update":
                cwork = tempfile.mkdtemp(dir=root, prefix="u")
                for f in FILES:
                    shutil.copy(f"{work}/db{f}", f"{cwork}/db{f}")
            status, result, err = run(binary, root, name, cwork)
            if cwork != work:
                shutil.rmtree(cwork, ignore_errors=True)
            if status == "ok" and name != "update" and field:
                status = "header-accepted"
            elif status == "ok" and result != sound_results[name]:
                status = "other-result"
            events.append((name, status, err))
            for out in COMMANDS[name][2]:
                if not out.startswith("std"):
                    try:
                        os.remove(f"{work}/{out}")
                    except OSError:
                        pass
        return suffix, offset, old, data[offset], field, events
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--seconds", type=float, default=300, help="per database file")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="work folder (kept); default a temporary one")
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    root = a.keep or tempfile.mkdtemp(prefix="refhits-probe-")
    os.makedirs(root, exist_ok=True)
    rng = random.Random(a.seed)
    prepare(binary, root, rng)
    sound = {}
    for name in COMMANDS:
        work = tempfile.mkdtemp(dir=root, prefix="s")
        for f in FILES:
            shutil.copy(f"{root}/sound/db{f}", f"{work}/db{f}")
        status, result, err = run(binary, root, name, work)
        if name != "update" and status != "ok":
            sys.exit(f"{name} fails on the sound database: {err.decode(errors='replace')}")
        sound[name] = result
        shutil.rmtree(work, ignore_errors=True)
    bad = 0
    for suffix in FILES:
        counts, trials, samples = {}, 0, {}
        ends = time.monotonic() + a.seconds
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            seeds = iter(range(a.seed * 1000003, 1 << 62))
            pending = {pool.submit(trial, binary, root, suffix, next(seeds), sound) for _ in range(a.jobs)}
            while pending:
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for fut in done:
                    _, offset, old, new, field, events = fut.result()
                    trials += 1
                    for name, status, err in events:
                        counts[status] = counts.get(status, 0) + 1
                        if status in ("hang", "signal", "header-accepted") and status not in samples:
                            samples[status] = (name, offset, old, new, field, err)
                    if time.monotonic() < ends:
                        pending.add(pool.submit(trial, binary, root, suffix, next(seeds), sound))
        line = ", ".join(f"{k} {counts.get(k, 0)}"
                         for k in ("refused", "ok", "other-result", "header-accepted", "hang", "signal"))
        print(f"db{suffix}: {trials} changes, command runs: {line}", flush=True)
        for status, (name, offset, old, new, field, err) in samples.items():
            print(f"  first {status}: {name}, byte {offset} {old:#04x} -> {new:#04x}"
                  f"{' (' + field + ')' if field else ''}: {err.decode(errors='replace').strip()[-160:]}")
        bad += sum(counts.get(k, 0) for k in ("hang", "signal", "header-accepted"))
    if not a.keep:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
