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
python3 - "$work/assembly.fna" <<'PY'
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
genes = read("/usr/share/resfinder/db/beta-lactam.fsa")
comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
rc = lambda s: "".join(comp.get(c, "N") for c in reversed(s))
rng = random.Random(7)
base = "".join(ref.values())
contigs, total, i = [], 0, 0
while total < 5_000_000:
    # A mutated copy (1 % substitutions) so that contigs are not identical.
    s = list(base[(i * 9973) % len(base):] + base[:(i * 9973) % len(base)])
    for _ in range(len(s) // 100):
        p = rng.randrange(len(s)); s[p] = rng.choice("ACGT")
    contigs.append("".join(s)); total += len(s); i += 1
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
