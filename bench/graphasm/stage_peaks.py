#!/usr/bin/env python3
"""Peak resident memory (MiB) per stage and K of one graphasm-bin run, from its error stream with the
memory probe on (GASM_RSS=1: checkpoint lines with the seconds since launch) and a file of samples
"<seconds since launch> <VmRSS kB>" taken beside it, e.g. every 0.1 s:
  while [ -e /proc/$pid ]; do echo "$(ps -o etimes= -p $pid) $(awk '/VmRSS/{print $2}' /proc/$pid/status)"; \
    sleep 0.1; done > rss.txt
(any finer clock works; the checkpoints are rounded to the second). A stage runs from the checkpoint
before it to its own, so "pass 1" of a K holds the end of the previous K's work too.
Through the driver (which passes no GASM_ variable on and reads graphasm-bin's output through a pipe
until it closes): GRAPHASM_BIN names a script that starts the sampler on its own pid, with its
output and error away from that pipe and stopping once the pid is a zombie (the driver reaps it only
after the pipe closes), then execs graphasm-bin with GASM_RSS=1; the checkpoints are then in
<out>/graphasm.log:
  ( while [ -e /proc/$$ ] && ! grep -q '^State:.*Z' /proc/$$/status; do ...; done > rss.txt 2>/dev/null
    </dev/null ) &
  GASM_RSS=1 exec graphasm-bin "$@"
Usage: stage_peaks.py <stderr> <samples>"""
import re
import sys

STAGES = [
    ("prets pour la passe 2", "pass 1"),
    ("index d'extension construit", "pass 2"),
    ("avant l'assemblage du graphe", "early tips"),
    ("chemins non branchants", "paths"),
    ("graphe construit", "graph build"),
    ("avant remplissage", "coverage map"),
    ("entree du gap closer precoce", "coverage fill"),
    ("precoce, index de mapping", "gap closer, early"),
    ("cycle 1 apres les pointes", "tips, cycle 1"),
    ("cycle 1 apres les bulles", "bulges, cycle 1"),
    ("tardif, index de mapping", "gap closer, late"),
    ("paires", "after the last K"),
]

marks = []
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.search(r"\[RSS\].*t\+(\d+) s \S (.*)$", line)
    if m:
        marks.append((int(m.group(1)), m.group(2).strip()))
samples = [tuple(map(float, l.split())) for l in open(sys.argv[2]) if len(l.split()) == 2]

peaks, order, k, before = {}, [], None, 0
for t, label in marks:
    m = re.match(r"K=(\d+)", label)
    if m:
        k = m.group(1)
    name = next((n for key, n in STAGES if key in label), None)
    if name is None:
        continue
    peak = max([r for s, r in samples if before - 0.5 <= s <= t + 0.5] or [0])
    peaks[(name, k)] = max(peaks.get((name, k), 0), peak)
    if name not in order:
        order.append(name)
    before = t
ks = sorted({k for _, k in peaks if k}, key=int)
print("| stage | " + " | ".join("K=" + k for k in ks) + " |")
print("| --- |" + " --- |" * len(ks))
for n in order:
    cells = [("%d" % (peaks[(n, k)] / 1024)) if (n, k) in peaks else "-" for k in ks]
    print("| %s | %s |" % (n, " | ".join(cells)))
print("run: %d MiB sampled" % (max(r for _, r in samples) / 1024 if samples else 0))
