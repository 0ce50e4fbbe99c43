#!/usr/bin/env bash
# The engine's whole "arg_detection" run (readscrub, graphasm, markerhuntplus) of the 5 Mb paired
# reads of bench/graphasm/kaptive_reads.py, with the engine's own thread setting at THREADS
# (default 2) and the whole run pinned to the cores CORES (default 9,10) under /usr/bin/time -v.
# The marker database is the one the demo's bundle installs: markerhunt's own update from the
# release kept with its tests. A watcher samples the engine's process tree every 0.1 s. The CPU
# time of a stage (user + system of its programs and their children) is the growth of what the
# engine's reaped children used, read between the stage's end and the next one's (the last
# stage's: the whole run's CPU less the engine's own); a stage too short to be sampled is counted
# with the one after it. Its peak is the largest resident high-water mark of one of its processes
# (and the largest resident sum over its tree), as sampled.
# Prints a Markdown table per stage (wall, CPU, peak, status), graphasm's per-K stage times, the
# assembly's figures, the detections of the results document and the machine's load average.
# Usage: bench/engine/arg_detection_2threads.sh [build folder]   (default: build)
# Environment: THREADS (2), CORES (9,10), MEMORY_GIB (16, the engine's memory setting, handed to
# the assembler), READS (a folder with reads_1.fq.gz and reads_2.fq.gz; made when missing),
# OUT (keeps the run there; default a temporary folder removed at the end).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
bin="$build/bin"
threads="${THREADS:-2}"
cores="${CORES:-9,10}"
memory="${MEMORY_GIB:-16}"
for p in orvan-engine readscrub graphasm-driver graphasm-bin markerhunt; do
  [ -x "$bin/$p" ] || { echo "arg_detection_2threads: $bin/$p is not built" >&2; exit 1; }
done
if [ -n "${OUT:-}" ]; then
  work="$OUT"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
reads="${READS:-$work/reads}"
if [ ! -s "$reads/reads_1.fq.gz" ] || [ ! -s "$reads/reads_2.fq.gz" ]; then
  python3 "$here/bench/graphasm/kaptive_reads.py" "$reads" > "$work/reads.log"
fi

# The marker database, as scripts/make-bundle installs it.
rm -rf "$work/markerdb"
MARKERHUNT_RELEASE_BASE="file://$here/tools/markerhunt/tests/data/db/" \
  "$bin/markerhunt" --update --database "$work/markerdb" > "$work/markerdb.log" 2>&1
rm -rf "$work/runs"
mkdir -p "$work/runs"
python3 - "$bin" "$work" "$reads" "$threads" "$memory" > "$work/request.json" <<'PY'
import hashlib, json, os, sys
bin_dir, work, reads, threads, memory = sys.argv[1:]

def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()

def tool(name):
    return {"path": os.path.join(bin_dir, name), "version": "build", "sha256": sha(os.path.join(bin_dir, name))}

db = os.path.realpath(os.path.join(work, "markerdb", "latest"))
print(json.dumps({
    "request_version": "1.0.0", "batch_name": "bench-arg", "profile": "arg_detection", "context": "isolate",
    "expected_species": None, "threads": int(threads), "memory_gib": int(memory), "allow_taxsorter_skip": False,
    "readscrub_min_length": None, "allow_mixed_sample": False, "output_parent": os.path.join(work, "runs"),
    "samples": [{"sample_id": "kaptive_5mb", "input_kind": "fastq_paired",
                 "files": [os.path.join(reads, "reads_1.fq.gz"), os.path.join(reads, "reads_2.fq.gz")]}],
    "tools": {"readscrub": tool("readscrub"), "graphasm": tool("graphasm-driver"),
              "graphasm_bin": tool("graphasm-bin"), "markerhunt": tool("markerhunt"), "lsearch_directory": bin_dir},
    "amr_database": {"directory": db, "version": open(os.path.join(db, "version.txt")).read().strip(),
                     "files": [{"relative_path": n, "sha256": sha(os.path.join(db, n))}
                               for n in sorted(os.listdir(db)) if os.path.isfile(os.path.join(db, n))]},
    "ready_pipeline": None}, indent=1))
PY

# The watcher: one line per sample (time, the engine's finished children's CPU ticks, the live
# tree's CPU ticks, the largest high-water mark of a live process, the tree's resident sum, the
# 1-minute load, the engine's own CPU ticks).
cat > "$work/watch.py" <<'PY'
import os, sys, time
root, out = int(sys.argv[1]), sys.argv[2]
page = os.sysconf("SC_PAGE_SIZE")

def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found

def stat(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return [int(x) for x in fields[11:15]]  # utime, stime, cutime, cstime

def memory(pid):
    hwm = rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                hwm = int(line.split()[1]) * 1024
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1]) * 1024
    return hwm, rss

with open(out, "w") as log:
    while os.path.exists("/proc/%d" % root):
        engines = children(root)
        if engines:
            engine = engines[0]
            try:
                times = stat(engine)
                reaped, own = sum(times[2:4]), sum(times[0:2])
            except OSError:
                break
            live = hwm = tree = 0
            todo = children(engine)
            while todo:
                pid = todo.pop()
                try:
                    live += sum(stat(pid))
                    h, r = memory(pid)
                except OSError:
                    continue
                hwm, tree = max(hwm, h), tree + r
                todo += children(pid)
            with open("/proc/loadavg") as f:
                load = f.read().split()[0]
            log.write("%.3f %d %d %d %d %s %d\n" % (time.time(), reaped, live, hwm, tree, load, own))
            log.flush()
        time.sleep(0.1)
PY

cat /proc/loadavg > "$work/load-before.txt"
start=$(date +%s.%N)
status=0
taskset -c "$cores" /usr/bin/time -v -o "$work/time.txt" "$bin/orvan-engine" run "$work/request.json" \
  > "$work/run.json" 2> "$work/engine.stderr" &
timer=$!
python3 "$work/watch.py" "$timer" "$work/watch.txt" &
watcher=$!
wait "$timer" || status=$?
end=$(date +%s.%N)
wait "$watcher" || true
cat /proc/loadavg > "$work/load-after.txt"

python3 - "$work" "$start" "$end" "$threads" "$cores" "$status" "$here" <<'PY'
import datetime, json, os, subprocess, sys
work, start, end, threads, cores, status, here = sys.argv[1:]
ticks = os.sysconf("SC_CLK_TCK")

def when(text):
    # The engine writes up to nanoseconds before the offset; the standard library reads microseconds.
    body, zone = text[:-6], text[-6:]
    head, _, frac = body.partition(".")
    return datetime.datetime.fromisoformat(head + "." + frac[:6].ljust(6, "0") + zone).timestamp()

samples = []
for line in open(os.path.join(work, "watch.txt")):
    t, reaped, live, hwm, tree, load, own = line.split()  # CPU in clock ticks, memory in bytes
    samples.append((float(t), int(reaped), int(live), int(hwm), int(tree), float(load), int(own)))
try:
    run = json.load(open(os.path.join(work, "run.json")))
except ValueError:
    run = {"status": "no answer", "stages": []}
timing = {}
for line in open(os.path.join(work, "time.txt")):
    key, _, value = line.strip().rpartition(": ")
    timing[key] = value
loads = [s[5] for s in samples] or [0.0]
print("run status: %s%s; engine exit %s; %s threads on cores %s; whole run %.1f s wall"
      % (run.get("status"), " (%s)" % run["error"] if run.get("error") else "", status, threads, cores,
         float(end) - float(start)))
total = float(timing.get("User time (seconds)", 0)) + float(timing.get("System time (seconds)", 0))
print("/usr/bin/time -v of the whole run: elapsed %s, user %s s, system %s s, peak RSS %.0f MiB (largest process)"
      % (timing.get("Elapsed (wall clock) time (h:mm:ss or m:ss)"), timing.get("User time (seconds)"),
         timing.get("System time (seconds)"), int(timing.get("Maximum resident set size (kbytes)", 0)) / 1024))
print("load average (1 min): %s before, %.1f to %.1f during, %s after\n"
      % (open(os.path.join(work, "load-before.txt")).read().split()[0], min(loads), max(loads),
         open(os.path.join(work, "load-after.txt")).read().split()[0]))
print("| stage | status | wall | CPU user + system | CPU / wall | peak RSS (one process) | peak RSS (tree) |")
print("| --- | --- | ---: | ---: | ---: | ---: | ---: |")
stages = run["stages"]
spans = [(when(s["started_at"]), when(s["finished_at"]) if s.get("finished_at") else float(end)) for s in stages]
# Children's CPU used once each stage has ended (None: no sample before the next stage ended).
ended = []
for i, (t0, t1) in enumerate(spans):
    if i == len(spans) - 1:
        ended.append(total - (samples[-1][6] / ticks if samples else 0.0))
        continue
    between = [s for s in samples if t1 <= s[0] < spans[i + 1][1]]
    ended.append(between[0][1] / ticks if between else None)
previous, pending_wall, pending = 0.0, 0.0, []
for i, stage in enumerate(stages):
    t0, t1 = spans[i]
    inside = [s for s in samples if t0 <= s[0] <= t1]
    pending_wall += t1 - t0
    pending.append(stage["name"])
    if ended[i] is None:
        cpu, ratio = "with the next stage", ""
    else:
        seconds = ended[i] - previous
        cpu = "%.1f s" % seconds + (" (with %s)" % ", ".join(pending[:-1]) if len(pending) > 1 else "")
        ratio = "%.2f" % (seconds / pending_wall) if pending_wall > 0 else ""
        previous, pending_wall, pending = ended[i], 0.0, []
    hwm = max((s[3] for s in inside), default=0)
    tree = max((s[4] for s in inside), default=0)
    print("| %s | %s | %.1f s | %s | %s | %s | %s |" % (
        stage["name"], stage["status"] + (" (%s)" % stage["error"] if stage.get("error") else ""), t1 - t0, cpu,
        ratio, "%.0f MiB" % (hwm / 2**20) if hwm else "", "%.0f MiB" % (tree / 2**20) if tree else ""))

folders = [os.path.join(work, "runs", d) for d in sorted(os.listdir(os.path.join(work, "runs")))]
sample = os.path.join(folders[-1], "kaptive_5mb") if folders else None
if sample:
    report = os.path.join(sample, "01_qc", "readscrub", "kaptive_5mb_readscrub.json")
    if os.path.exists(report):
        summary = json.load(open(report)).get("summary", {})
        b, a = summary.get("before_filtering", {}), summary.get("after_filtering", {})
        print("\nreadscrub: %s reads before, %s after" % (b.get("total_reads"), a.get("total_reads")))
    assembly = os.path.join(sample, "02_assembly", "graphasm")
    contigs = os.path.join(assembly, "contigs.fasta")
    if os.path.exists(contigs):
        lengths, n = [], 0
        for line in open(contigs):
            if line.startswith(">"):
                lengths.append(0)
            elif lengths:
                lengths[-1] += len(line.strip())
        lengths.sort(reverse=True)
        half, acc, n50 = sum(lengths) / 2, 0, 0
        for x in lengths:
            acc += x
            if acc >= half:
                n50 = x
                break
        print("graphasm: %d contigs, %d bases, N50 %d, longest %d" % (len(lengths), sum(lengths), n50,
                                                                     lengths[0] if lengths else 0))
        log = os.path.join(assembly, "graphasm.log")
        if os.path.exists(log):
            print("\ngraphasm's per-K stage seconds (its log):\n")
            sys.stdout.flush()
            subprocess.run(["python3", os.path.join(here, "bench", "graphasm", "stages.py"), log])
    results = os.path.join(sample, "resultats.json")
    if os.path.exists(results):
        found = json.load(open(results)).get("detections", [])
        print("\ndetections in the results document: %d" % len(found))
        for d in found:
            loc = d.get("location") or {}
            print("  %s (%s) on %s %s-%s %s" % (d.get("name"), d.get("category"), loc.get("contig"), loc.get("start"),
                                                 loc.get("end"), loc.get("strand")))
    print("\nrun folder: %s" % (folders[-1] if folders else "none"))
PY
exit "$status"
