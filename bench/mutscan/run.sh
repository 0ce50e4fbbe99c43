#!/bin/sh
# Times whole mutscan runs (local search in process) on a 5 Mb assembly: the demo reference's
# contigs repeated with 1 % substitutions up to ~5 Mb, with the six genes of the test database
# planted (a known substitution in gyrA and parC), against tools/mutscan's test database.
#
# Usage: bench/mutscan/run.sh <build folder>     (prints one line per run)
set -eu
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program="$(cd "$build" && pwd)/bin/mutscan"
db="$root/tools/mutscan/tests/data/db"
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
python3 - "$work/assembly.fna" "$db/klebsiella_pneumoniae" <<'PY'
import random, sys
def read(p):
    d, n = {}, None
    for l in open(p):
        l = l.strip()
        if l.startswith(">"):
            n = l[1:].split()[0]; d[n] = []
        elif n:
            d[n].append(l.upper())
    return {k: "".join(v) for k, v in d.items()}
ref = read("/usr/share/unicycler-data/sample_data/reference.fasta")
rng = random.Random(7)
base = "".join(ref.values())
contigs, total, i = [], 0, 0
while total < 5_000_000:
    s = list(base[(i * 9973) % len(base):] + base[:(i * 9973) % len(base)])
    for _ in range(len(s) // 100):
        p = rng.randrange(len(s)); s[p] = rng.choice("ACGT")
    contigs.append("".join(s)); total += len(s); i += 1
for name in ["gyrA", "parC", "mgrB", "pmrB", "ompK36", "ompK36-promoter-size-30bp"]:
    g = list(read(sys.argv[2] + "/" + name + ".fsa")[name])
    if name == "gyrA": g[246:249] = "TTG"
    if name == "parC": g[237:240] = "ATC"
    at = rng.randrange(len(contigs))
    c = contigs[at]; cut = rng.randrange(len(c))
    contigs[at] = c[:cut] + "".join(g) + c[cut:]
with open(sys.argv[1], "w") as out:
    for n, c in enumerate(contigs):
        out.write(">contig_%d\n%s\n" % (n + 1, c))
PY
for run in 1 2 3; do
  start=$(date +%s.%N)
  "$program" -i "$work/assembly.fna" -o "$work/out$run" -s klebsiella_pneumoniae -m lsearchn --lsearch-lib \
    -p "$db" -t 0.9 -l 0.6 2>/dev/null
  end=$(date +%s.%N)
  rows=$(($(wc -l < "$work/out$run/MutScan_table.txt")))
  echo "run $run: $(echo "$end - $start" | bc) s, 5 Mb assembly, 6 genes, $rows mutation rows"
done
