#!/bin/sh
# Times whole graphasm-bin runs on two cores: the demo short reads (230 kb of plasmids), then 100x
# paired reads (150 bp, 350 bp fragments, 0.1 % substitutions) simulated from the ~5 Mb sequence
# of bench/simulated_assembly.py. Prints wall time, peak memory, contig count, total length, N50.
#
# Usage: bench/graphasm/run.sh <build folder>      (KEEP=1 keeps the work folder)
set -eu
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program="$(cd "$build" && pwd)/bin/graphasm-bin"
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
demo=/usr/share/unicycler-data/sample_data

PYTHONPATH="$root/bench" python3 - "$work" <<'PY'
import gzip, random, sys
from simulated_assembly import mutated_copies
rng = random.Random(11)
genome = "".join(mutated_copies(rng))
comp = str.maketrans("ACGT", "TGCA")
rc = lambda s: s.translate(comp)[::-1]
def noisy(s):
    s = list(s)
    for _ in range(int(rng.random() < 0.15)):
        p = rng.randrange(len(s)); s[p] = rng.choice("ACGT")
    return "".join(s)
pairs = len(genome) * 100 // 300
q = "I" * 150
with gzip.open(sys.argv[1] + "/sim_1.fq.gz", "wt", compresslevel=1) as f1, \
     gzip.open(sys.argv[1] + "/sim_2.fq.gz", "wt", compresslevel=1) as f2:
    for i in range(pairs):
        p = rng.randrange(len(genome) - 350)
        frag = genome[p:p + 350]
        if rng.random() < 0.5:
            frag = rc(frag)
        f1.write("@s%d/1\n%s\n+\n%s\n" % (i, noisy(frag[:150]), q))
        f2.write("@s%d/2\n%s\n+\n%s\n" % (i, noisy(rc(frag[-150:])), q))
PY

stats() {
  python3 - "$1" <<'PY'
import sys
lens, cur = [], None
for line in open(sys.argv[1]):
    if line.startswith(">"):
        lens.append(0)
    elif lens:
        lens[-1] += len(line.strip())
lens.sort(reverse=True)
total, acc, n50 = sum(lens), 0, 0
for l in lens:
    acc += l
    if 2 * acc >= total:
        n50 = l
        break
print("contigs=%d total=%d N50=%d" % (len(lens), total, n50))
PY
}

run() {
  name=$1; shift
  GRAPHASM_NUM_THREADS=2 /usr/bin/time -f "%e %M" -o "$work/$name.time" "$program" "$work/$name" "$@" \
    > /dev/null 2> "$work/$name.err"
  read -r wall peak < "$work/$name.time"
  printf 'graphasm-bin %-5s threads=2 %7.1f s  peak=%5d MB  %s\n' "$name" "$wall" $((peak / 1024)) \
    "$(stats "$work/$name/contigs.fasta")"
}

run demo "$demo/short_reads_1.fastq.gz" "$demo/short_reads_2.fastq.gz"
run sim5m "$work/sim_1.fq.gz" "$work/sim_2.fq.gz"
