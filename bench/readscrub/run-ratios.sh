#!/usr/bin/env bash
# Whole readscrub runs on 100,000 simulated read pairs of 100 bases (gzip in and out, made
# from the demo plasmids with adapters read through), and the ratios the trimmer is held to:
#   - readscrub at 2 threads against the gzip floor of the same run (its inputs decompressed
#     and its outputs compressed with the same libraries and level, on 2 threads);
#   - 2 threads against 1 (2 must be faster);
#   - the duplication estimate's share of the wall time at 2 threads.
# Each figure is the best of $REPEATS runs (default 3). Needs a release build with benchmarks:
#   bench/readscrub/run-ratios.sh [build folder]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
repeats="${REPEATS:-3}"
prog="$build/bin/readscrub"
bench="$build/bench/bench_readscrub"
for f in "$prog" "$bench"; do
  [ -x "$f" ] || { echo "run-ratios: $f is missing (release build with benchmarks)" >&2; exit 1; }
done
ref=/usr/share/unicycler-data/sample_data/reference.fasta
[ -r "$ref" ] || { echo "run-ratios: $ref is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$ref" "$work" <<'PY'
import gzip, random, sys
random.seed(7)
ref = ''.join(l.strip() for l in open(sys.argv[1]) if not l.startswith('>'))
comp = str.maketrans('ACGTN', 'TGCAN')
ad1, ad2 = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA", "AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT"
def mutate(s):
    return ''.join(random.choice('ACGT') if random.random() < 0.005 else c for c in s)
with gzip.open(sys.argv[2] + '/r1.fq.gz', 'wt', compresslevel=4) as o1, \
     gzip.open(sys.argv[2] + '/r2.fq.gz', 'wt', compresslevel=4) as o2:
    for i in range(100000):
        size = random.randint(60, 500)
        p = random.randint(0, len(ref) - size - 1)
        frag = ref[p:p + size]
        a = (frag + ad1 + 'A' * 100)[:100]
        b = (frag[::-1].translate(comp) + ad2 + 'A' * 100)[:100]
        q = ''.join(chr(33 + random.choice((20, 30, 37, 37, 37, 40))) for _ in range(100))
        o1.write(f"@sim{i} 1\n{mutate(a)}\n+\n{q}\n")
        o2.write(f"@sim{i} 2\n{mutate(b)}\n+\n{q}\n")
PY

# best <label> <readscrub arguments...>: the least wall time of the repeats, in seconds; the
# peak memory of the last run goes to $work/<label>.rss (KiB).
best() {
  local label="$1" min="" t
  shift
  for _ in $(seq "$repeats"); do
    /usr/bin/time -f "%e %M" -o "$work/$label.time" "$prog" -i "$work/r1.fq.gz" -I "$work/r2.fq.gz" \
      -o "$work/o1.fq.gz" -O "$work/o2.fq.gz" -j "$work/r.json" -H "$work/r.html" "$@" 2>/dev/null
    read -r t rss < "$work/$label.time"
    echo "$rss" > "$work/$label.rss"
    if [ -z "$min" ] || awk "BEGIN{exit !($t < $min)}"; then min="$t"; fi
  done
  echo "$min"
}

t1="$(best w1 -w 1)"
t2nodup="$(best w2nodup -w 2 --dont-eval-duplication)"
t2="$(best w2 -w 2)"
floor_ms="$(ORVAN_FLOOR_INPUTS="$work/r1.fq.gz,$work/r2.fq.gz" ORVAN_FLOOR_OUTPUTS="$work/o1.fq.gz,$work/o2.fq.gz" \
  ORVAN_FLOOR_THREADS=2 ORVAN_FLOOR_LEVEL=4 "$bench" --benchmark_filter=GzipFloorOfRun \
  --benchmark_repetitions="$repeats" --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; r=[b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration"]; print(min(r))')"

awk -v t1="$t1" -v t2="$t2" -v nd="$t2nodup" -v f="$floor_ms" -v m1="$(cat "$work/w1.rss")" -v m2="$(cat "$work/w2.rss")" \
  -v cores="$(nproc)" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
  floor = f / 1000
  printf "machine: %d cores, load %s when done\n", cores, load
  printf "readscrub -w 1:                          %.2f s  (peak %d MiB)\n", t1, m1 / 1024
  printf "readscrub -w 2:                          %.2f s  (peak %d MiB)\n", t2, m2 / 1024
  printf "readscrub -w 2 --dont-eval-duplication:  %.2f s\n", nd
  printf "gzip floor of the run, 2 threads:        %.2f s\n", floor
  printf "ratio -w 2 / gzip floor:                 %.2f  (target <= 1.5)\n", t2 / floor
  printf "speed-up -w 1 / -w 2:                    %.2f  (target > 1)\n", t1 / t2
  d = (t2 - nd) / t2; if (d < 0) d = 0
  printf "duplication share of -w 2 wall time:     %.1f %%  (target <= 10 %%)\n", 100 * d
}'
