#!/usr/bin/env python3
"""What a batch writes against what validate asks for it: each case runs orvan-engine "orvan_ready"
on a private file system (a tmpfs in a mount namespace of its own, so root only), polling the
volume's used blocks every 20 ms through the whole run. Prints, per case, the bytes validate asks
(read from its refusal on a 1 MiB volume), the run's peak and what it leaves, and per stage of each
sample what it kept (growth of the volume over the stage) and the most it held for a while beside
that (peak over the stage less its growth): the figures behind engine/src/runner/stage_writes.cpp.

Usage: bench/engine/stage-writes.py [build folder] [case ...]
Cases: two-300k (two 300 kb slices of the Klebsiella example genomes), reads-20k (the demo read
pair's first 20,000 pairs and one 300 kb slice), demo (the demo read pair), reads-5k (its first 5,000
pairs: a low depth), two-genomes (the two Klebsiella genomes whole), sim-300k (300,000 pairs of
2 x 125 bases simulated from a Klebsiella genome at 0.5 % substitutions: 13x). Default: all.
Environment: ASK_ONLY=1 (only what validate asks, no run), BUNDLE, a bundle scripts/make-bundle made (else one is made from this build), THREADS (2).
"""
import gzip
import json
import lzma
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
READS = "/usr/share/unicycler-data/sample_data/short_reads_"
EXAMPLES = os.path.join(HERE, "data/kleborate-examples/usr/share/doc/kleborate/examples/data")
FOLDERS = ["inputs", "logs", "01_qc/readlens_raw", "01_qc/readscrub", "01_qc/taxsorter", "01_qc/readlens_clean",
           "01_qc/reportfold", "02_assembly/graphasm", "02_assembly/filtered", "02_assembly/asmqual",
           "03_annotation/annotwell", "03_annotation/mlst", "04_arg_detection/markerhuntplus",
           "04_arg_detection/reads_based", "04_arg_detection/resfinder", "04_arg_detection/plasmidfinder",
           "04_arg_detection/card", "04_arg_detection/ncbi", "04_arg_detection/vfdb", "04_arg_detection/cardmatch",
           "04_arg_detection/mutscan", "tmp", "tmp/cardmatch", "."]
CASES = ["two-300k", "reads-20k", "demo", "reads-5k", "two-genomes", "sim-300k"]


def genome(name):
    """The records of a Klebsiella example genome: [(name, sequence)]."""
    records, name_, seq = [], None, []
    with lzma.open(os.path.join(EXAMPLES, name + ".fna.xz"), "rt") as f:
        for line in f:
            if line.startswith(">"):
                if name_:
                    records.append((name_, "".join(seq)))
                name_, seq = line[1:].split()[0], []
            else:
                seq.append(line.strip())
    records.append((name_, "".join(seq)))
    return records


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 80):
                f.write(seq[i:i + 80] + "\n")
    return path


def slice_300k(work, name):
    chromosome = genome(name)[0]
    return write_fasta(os.path.join(work, name + "_300k.fasta"), [(chromosome[0] + "_part", chromosome[1][1000000:1300000])])


def first_pairs(work, pairs):
    paths = []
    for mate in (1, 2):
        path = os.path.join(work, "r%d_%d.fastq.gz" % (pairs, mate))
        with gzip.open(READS + "%d.fastq.gz" % mate, "rt") as src, gzip.open(path, "wt", compresslevel=6) as out:
            for i, line in enumerate(src):
                if i >= 4 * pairs:
                    break
                out.write(line)
        paths.append(path)
    return paths


def simulated_pairs(work, pairs):
    seq = genome("NTUH-K2044")[0][1]
    rng = random.Random(215)
    comp = str.maketrans("ACGT", "TGCA")
    paths = [os.path.join(work, "sim_%d.fastq.gz" % m) for m in (1, 2)]
    outs = [gzip.open(p, "wt", compresslevel=6) for p in paths]
    quality = "I" * 125

    def mutate(read):
        out = list(read)
        for i in range(len(out)):
            if rng.random() < 0.005:
                out[i] = rng.choice("ACGT".replace(out[i], ""))
        return "".join(out)

    for n in range(pairs):
        start = rng.randrange(0, len(seq) - 350)
        fragment = seq[start:start + 350]
        if rng.random() < 0.5:
            fragment = fragment.translate(comp)[::-1]
        mates = (fragment[:125], fragment[-125:].translate(comp)[::-1])
        for m in (0, 1):
            outs[m].write("@sim%d/%d\n%s\n+\n%s\n" % (n, m + 1, mutate(mates[m]), quality))
    for o in outs:
        o.close()
    return paths


def samples_of(case, work):
    fasta = lambda sid, path: {"sample_id": sid, "input_kind": "fasta", "files": [path]}
    pair = lambda sid, paths: {"sample_id": sid, "input_kind": "fastq_paired", "files": paths}
    if case == "two-300k":
        return [fasta("HS11286_300k", slice_300k(work, "Klebs_HS11286")),
                fasta("NTUH_300k", slice_300k(work, "NTUH-K2044"))]
    if case == "reads-20k":
        return [pair("reads_20k", first_pairs(work, 20000)), fasta("NTUH_300k", slice_300k(work, "NTUH-K2044"))]
    if re.fullmatch(r"reads-\d+k", case):
        pairs = int(case[6:-1]) * 1000
        return [pair("reads_%dk" % (pairs // 1000), first_pairs(work, pairs))]
    if case == "demo":
        return [pair("demo_reads", [READS + "1.fastq.gz", READS + "2.fastq.gz"])]
    if case == "two-genomes":
        return [fasta(n.replace("-", "_"), write_fasta(os.path.join(work, n + ".fasta"), genome(n)))
                for n in ("Klebs_HS11286", "NTUH-K2044")]
    if case == "sim-300k":
        return [pair("sim_300k", simulated_pairs(work, 300000))]
    raise SystemExit("unknown case " + case)


def used(path):
    st = os.statvfs(path)
    return (st.f_blocks - st.f_bfree) * st.f_frsize


def mount(path, size):
    os.makedirs(path, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", path], check=True)


def when(text):
    body, zone = text[:-6], text[-6:]
    head, _, frac = body.partition(".")
    import datetime
    return datetime.datetime.fromisoformat(head + "." + frac[:6].ljust(6, "0") + zone).timestamp()


def measure(case, engine, config, work, threads):
    samples = samples_of(case, work)
    request = lambda runs: {
        "request_version": "1.0.0", "batch_name": "bench", "profile": "orvan_ready", "context": "isolate",
        "expected_species": None, "threads": threads, "memory_gib": 6, "allow_taxsorter_skip": False,
        "readscrub_min_length": None, "allow_mixed_sample": False, "output_parent": runs, "samples": samples,
        "tools": config["tools"], "amr_database": config["amr_database"], "ready_pipeline": config["ready_pipeline"]}
    tiny, big = os.path.join(work, "tiny-" + case), os.path.join(work, "big-" + case)
    mount(tiny, 1 << 20)
    with open(os.path.join(work, case + "-tiny.json"), "w") as f:
        json.dump(request(tiny), f)
    said = subprocess.run([engine, "validate", f.name], capture_output=True, text=True)
    print("validate:", (said.stdout + said.stderr).strip())
    found = re.search(r"(\d+) octets requis", said.stdout + said.stderr)
    asked = int(found.group(1)) if found else None
    inputs = sum(os.path.getsize(p) for s in samples for p in s["files"])
    floor = 3 * inputs + (256 << 20)
    if os.environ.get("ASK_ONLY") == "1":
        print("## %s: validate asks %s; floor %d" % (case, asked, floor))
        subprocess.run(["umount", tiny], check=False)
        return
    mount(big, 4 << 30)
    with open(os.path.join(work, case + "-big.json"), "w") as f:
        json.dump(request(big), f)
    base = used(big)
    series, done = [], threading.Event()

    def poll():
        while not done.is_set():
            series.append((time.time(), used(big) - base))
            time.sleep(0.02)

    poller = threading.Thread(target=poll)
    poller.start()
    started = time.time()
    ran = subprocess.run([engine, "run", f.name], capture_output=True, text=True)
    done.set()
    poller.join()
    record = json.loads(ran.stdout)
    peak = max(v for _, v in series)
    left = used(big) - base
    print("## %s: %s in %.0f s" % (case, record["status"], time.time() - started))
    print("inputs %d bytes; floor (3 x inputs + 256 MiB) %d; validate asks %s (%s above the floor); "
          "peak %d, left %d; the floor plus twice the peak %d" %
          (inputs, floor, asked,
           asked - floor if asked else "?", peak, left, floor + 2 * peak))
    print("| sample | stage | seconds | kept | held beside it |")
    print("|---|---|---:|---:|---:|")
    for stage in record["stages"]:
        if not stage.get("started_at") or not stage.get("finished_at"):
            continue
        a, b = when(stage["started_at"]), when(stage["finished_at"])
        inside = [v for t, v in series if a <= t <= b]
        before = [v for t, v in series if t < a]
        after = [v for t, v in series if t > b]
        if not inside or not before or not after:
            continue
        start, end = before[-1], after[0]
        print("| %s | %s | %.1f | %d | %d |" % (stage["sample_id"], stage["name"], b - a, end - start,
                                             max(0, max(inside) - max(start, end))))
    # What each stage's folder holds at the end, and the assembly the stages after it read.
    print("| sample | folder | bytes at the end |")
    print("|---|---|---:|")
    run_folder = record["directory"]
    for sample in samples:
        top = os.path.join(run_folder, sample["sample_id"])
        for folder in FOLDERS:
            path = os.path.join(top, folder)
            if os.path.exists(path):
                size = int(subprocess.run(["du", "-sB1", path], capture_output=True, text=True).stdout.split()[0])
                print("| %s | %s | %d |" % (sample["sample_id"], folder, size))
        contigs = os.path.join(top, "02_assembly", "filtered")
        for name in sorted(os.listdir(contigs)) if os.path.isdir(contigs) else []:
            with open(os.path.join(contigs, name)) as f:
                bases = sum(len(line) - 1 for line in f if not line.startswith(">"))
            print("| %s | assembly bases (%s) | %d |" % (sample["sample_id"], name, bases))
    sys.stdout.flush()
    for path in (tiny, big):
        subprocess.run(["umount", path], check=False)


def main():
    args = sys.argv[1:]
    if os.environ.get("STAGE_WRITES_INNER") != "1":
        os.environ["STAGE_WRITES_INNER"] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv)
    build = os.path.abspath(args.pop(0)) if args and os.path.isdir(args[0]) else os.path.join(HERE, "build")
    cases = args or CASES
    threads = int(os.environ.get("THREADS", "2"))
    with tempfile.TemporaryDirectory() as work:
        bundle = os.environ.get("BUNDLE")
        if not bundle:
            bundle = os.path.join(work, "bundle")
            subprocess.run([os.path.join(HERE, "scripts/make-bundle"), os.path.join(build, "bin"), bundle],
                           check=True, stdout=subprocess.DEVNULL)
        # The build's engine runs the bundle's programs (its own copy there may be an older build's).
        engine = os.path.join(build, "bin", "orvan-engine")
        config = json.loads(subprocess.run([engine, "bundle-config", bundle], check=True, capture_output=True,
                                           text=True).stdout)
        for case in cases:
            measure(case, engine, config, work, threads)


main()
