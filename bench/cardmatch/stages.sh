#!/bin/sh
# Times cardmatch as the engine's detector stage runs it, on the demo assembly (the kaptive
# very_poor_match contigs under their node names, as scripts/demo prepares them) with the demo
# bundle's resistance-models document, stage by stage: wall and CPU seconds at the end of the
# database build, the gene calling, the protein search, the homolog model, and the whole run.
# The CPU figures are the process's user + system time read from /proc when each stage's first
# file appears (polled every 20 ms); the peak RSS is the process's maximum resident set.
#
# Usage: bench/cardmatch/stages.sh <cardmatch binary> [assembly.fasta[.gz]] [repeats]
# Environment: CARD_JSON (default: built as scripts/make-bundle builds it, with the programs of
# the binary's folder), CORES (taskset list, default 0,1), THREADS (default 2), KEEP (keep the
# work folder).
set -eu
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
assembly=${2:-$root/data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz}
repeats=${3:-1}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
python3 - "$root" "$assembly" "$work" "${CARD_JSON:-}" "$(dirname "$program")" <<'PY'
import gzip, os, re, shutil, subprocess, sys
root, assembly, work, card, bin_dir = sys.argv[1:]
opener = gzip.open if assembly.endswith(".gz") else open
with opener(assembly, "rt") as f, open(os.path.join(work, "contigs.fasta"), "w") as o:
    for line in f:
        o.write(re.sub(r"^>(NODE_[0-9]+)_.*$", r">\1", line))
os.makedirs(os.path.join(work, "card"))
if card:
    shutil.copy(card, os.path.join(work, "card", "card.json"))
else:
    subprocess.run([sys.executable, os.path.join(root, "tools", "cardmatch", "scripts", "make_database.py"),
                    os.path.join(root, "data/kleborate/usr/lib/python3/dist-packages/kleborate/data"),
                    os.path.join(work, "card"), bin_dir], check=True)
PY
i=1
while [ "$i" -le "$repeats" ]; do
  python3 - "$program" "$work" "${CORES:-0,1}" "${THREADS:-2}" <<'PY'
import os, resource, shutil, subprocess, sys, time
program, work, cores, threads = sys.argv[1:]
run = os.path.join(work, "run")
shutil.rmtree(run, ignore_errors=True)
os.makedirs(os.path.join(run, "out"))
shutil.copytree(os.path.join(work, "card"), os.path.join(run, "tmp", "localDB"))
prefix = os.path.join(run, "out", "s_cardmatch")
temp = os.path.join(run, "out", "contigs.fasta.temp")
# The engine's stage command line.
command = ["taskset", "-c", cores, program, "main", "-i", os.path.join(work, "contigs.fasta"), "-o", prefix, "-t",
           "contig", "-a", "LSEARCH", "--local", "-n", threads, "--include_nudge"]
stages = [("database build", os.path.join(run, "tmp", "localDB", "protein.db.psq")),
          ("gene calling", temp + ".contig.fsa"),
          ("protein search", temp + ".predictedGenes.json"),
          ("homolog model", temp + ".homolog.json")]
tick = os.sysconf("SC_CLK_TCK")
start = time.monotonic()
child = subprocess.Popen(command, cwd=os.path.join(run, "tmp"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seen = {}
def cpu():
    try:
        with open("/proc/%d/stat" % child.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick
    except (OSError, IndexError):
        return None
last_cpu = 0.0
while child.poll() is None:
    c = cpu()
    if c is not None:
        last_cpu = c
    for name, path in stages:
        if name not in seen and os.path.exists(path):
            seen[name] = (time.monotonic() - start, last_cpu)
    time.sleep(0.02)
wall = time.monotonic() - start
rc = child.returncode
# poll() reaped the child: its CPU total is the children's usage of this process.
r = resource.getrusage(resource.RUSAGE_CHILDREN)
total_cpu = r.ru_utime + r.ru_stime
prev_w, prev_c = 0.0, 0.0
line = []
for name, _ in stages:
    if name in seen:
        w, c = seen[name]
        line.append("%s %.1f s wall %.1f s CPU" % (name, w - prev_w, c - prev_c))
        prev_w, prev_c = w, c
line.append("rest %.1f s wall %.1f s CPU" % (wall - prev_w, total_cpu - prev_c))
print("cardmatch threads=%s rc=%d  total %.1f s wall %.1f s CPU  peak RSS %d MB  |  %s" % (
    threads, rc, wall, total_cpu, r.ru_maxrss // 1024, "; ".join(line)))
PY
  i=$((i + 1))
done
