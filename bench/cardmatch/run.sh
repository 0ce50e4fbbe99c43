#!/bin/sh
# Times whole cardmatch runs on a 5 Mb assembly: the demo reference's contigs repeated with
# shifted copies up to ~5 Mb, five beta-lactamase genes of /usr/share/resfinder planted, the small test
# resistance database document, each aligner, one thread and every thread.
#
# Usage: bench/cardmatch/run.sh <build folder>     (prints one line per run)
set -eu
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program="$(cd "$build" && pwd)/bin/cardmatch"
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/localDB"
cp "$root/tools/cardmatch/tests/data/card.json" "$work/localDB/"
PYTHONPATH="$root/bench" python3 - "$work/assembly.fna" <<'PY'
import random, sys
from simulated_assembly import read_fasta as read, mutated_copies
genes = read("/usr/share/resfinder/db/beta-lactam.fsa")
comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
rc = lambda s: "".join(comp.get(c, "N") for c in reversed(s))
rng = random.Random(7)
contigs = mutated_copies(rng)
planted = ["blaTEM-1B_1_AY458016", "blaKPC-2_1_AY034847", "blaCTX-M-15_1_AY044436", "blaOXA-48_1_AY236073",
           "blaSHV-12_1_KF976405"]
for k, g in enumerate(planted):
    c = contigs[k % len(contigs)]; at = 10000 + 40000 * k
    seq = genes[g] if k % 2 == 0 else rc(genes[g])
    contigs[k % len(contigs)] = c[:at] + seq + c[at:]
with open(sys.argv[1], "w") as f:
    for k, c in enumerate(contigs):
        f.write(">contig_%d\n" % (k + 1))
        for j in range(0, len(c), 80):
            f.write(c[j:j + 80] + "\n")
PY
all=$(nproc)
cd "$work"
# Build localDB once, outside the timings.
"$program" database --card_json localDB/card.json > /dev/null 2>&1
for aligner in LSEARCH PROTSCAN; do
  for threads in 1 "$all"; do
    start=$(date +%s.%N)
    "$program" main -i assembly.fna -o "out_${aligner}_$threads/run" -t contig -a "$aligner" --local -n "$threads" \
      --include_nudge > /dev/null 2> "err_${aligner}_$threads.txt"
    end=$(date +%s.%N)
    rows=$(($(wc -l < "out_${aligner}_$threads/run.txt") - 1))
    printf 'cardmatch %-8s threads=%-2s %6.1f s  rows=%s\n' "$aligner" "$threads" "$(echo "$end - $start" | bc)" "$rows"
  done
done
