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
PYTHONPATH="$root/bench" python3 - "$work/assembly.fna" "$db/klebsiella_pneumoniae" <<'PY'
import random, sys
from simulated_assembly import read_fasta as read, mutated_copies
rng = random.Random(7)
contigs = mutated_copies(rng)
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
