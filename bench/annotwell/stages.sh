#!/bin/sh
# Times the annotation program as the engine's annotation stage runs it (--locustag ARG, --cpus
# THREADS, the bundle's annotation and rRNA-profile folders) on the demo assembly (the kaptive
# very_poor_match contigs under their node names, as scripts/demo prepares them), step by step:
# the seconds between the log lines that open each step (tRNA, rRNA, CDS, each cascade stage,
# post-processing and outputs; the log has whole seconds), the whole run's wall and CPU time, its CPU / wall
# and its peak resident memory.
#
# Usage: bench/annotwell/stages.sh <annotwell binary> <annotation db folder> <rRNA profile folder>
#                                  [assembly.fasta[.gz]] [repeats]
# The annotation db folder is what scripts/build-annotation-db makes; the rRNA profile folder holds
# bac.hmm (libs/rrnaseek/db). Environment: CORES (taskset list, default 0,1), THREADS (default 2),
# KEEP (keep the work folder, whose out/ holds the last run's files).
set -eu
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
db=$2
rrna=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
assembly=${4:-$root/data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz}
repeats=${5:-1}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
python3 - "$assembly" "$work/contigs.fasta" <<'PY'
import gzip, re, sys
assembly, out = sys.argv[1:]
opener = gzip.open if assembly.endswith(".gz") else open
with opener(assembly, "rt") as f, open(out, "w") as o:
    for line in f:
        o.write(re.sub(r"^>(NODE_[0-9]+)_.*$", r">\1", line))
PY
i=1
while [ "$i" -le "$repeats" ]; do
  python3 - "$program" "$work" "$db" "$rrna" "${CORES:-0,1}" "${THREADS:-2}" <<'PY'
import datetime, os, re, resource, shutil, subprocess, sys, time
program, work, db, rrna, cores, threads = sys.argv[1:]
out = os.path.join(work, "out")
shutil.rmtree(out, ignore_errors=True)
command = ["taskset", "-c", cores, program, "--outdir", out, "--prefix", "s", "--locustag", "ARG", "--cpus", threads,
           "--dbdir", db, "--rrnaseek-dbdir", rrna, os.path.join(work, "contigs.fasta")]
start = time.monotonic()
run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = r.ru_utime + r.ru_stime
# The lines that open a step, and the step's name.
opens = [(r"Predicting tRNAs", "tRNA"), (r"Predicting Ribosomal RNAs", "rRNA"),
         (r"Predicting coding sequences", "CDS"),
         (r"Will use \S+ to search against (\S+)", None), (r"Labelling remaining|All CDS annotated", "post-processing and outputs"),
         (r"Annotation finished", None)]
marks = []
for line in run.stderr.splitlines():
    m = re.match(r"\[(\S+)Z ", line)
    if not m:
        continue
    when = datetime.datetime.fromisoformat(m.group(1))
    for pattern, name in opens:
        found = re.search(pattern, line)
        if found:
            marks.append((when, name if name else (os.path.basename(found.group(1)) if found.groups() else "end")))
            break
cells = []
for (t0, name), (t1, _) in zip(marks, marks[1:]):
    cells.append("%s %d s" % (name, (t1 - t0).total_seconds()))
print("annotwell threads=%s rc=%d  total %.1f s wall %.1f s CPU (%.2f) %.0f MB peak  |  %s" %
      (threads, run.returncode, wall, cpu, cpu / wall if wall else 0, r.ru_maxrss / 1024, "; ".join(cells)))
PY
  i=$((i + 1))
done
