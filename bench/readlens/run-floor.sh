#!/usr/bin/env bash
# readlens against the decompression floor: one million reads (the demo read pair repeated
# ten times, gzip), the floor being `zcat | wc -l` of the same file; then four such files at
# 1 and 4 threads. Prints best-of-3 wall times, the ratio to the floor and peak memory.
# Usage: run-floor.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$here/build}"
prog="$build/bin/readlens"
demo=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for _ in $(seq 1 10); do zcat "$demo/short_reads_1.fastq.gz" "$demo/short_reads_2.fastq.gz"; done | gzip > "$work/reads.fq.gz"
for i in 1 2 3 4; do cp "$work/reads.fq.gz" "$work/part$i.fq.gz"; done
mkdir "$work/out"
reads=$(( $(zcat "$work/reads.fq.gz" | wc -l) / 4 ))

best() {  # best wall time of 3 runs, seconds; the peak memory (KiB) of the last run goes to $work/peak
  local b=999999 t m
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null 2>&1
    read -r t m < "$work/time"
    echo "$m" > "$work/peak"
    if (( $(echo "$t < $b" | bc) )); then b=$t; fi
  done
  echo "$b"
}
floor=$(best sh -c "zcat '$work/reads.fq.gz' | wc -l")
echo "reads per file: $reads"
echo "floor (zcat | wc -l): ${floor} s"
one=$(best "$prog" -q --outdir "$work/out" "$work/reads.fq.gz")
printf 'readlens, 1 file, 1 thread: %s s (%.2fx the floor), peak %s KiB\n' "$one" "$(echo "$one / $floor" | bc -l)" "$(cat "$work/peak")"
for threads in 1 4; do
  t=$(best "$prog" -q --threads "$threads" --outdir "$work/out" "$work"/part{1,2,3,4}.fq.gz)
  printf 'readlens, 4 files, %s thread(s): %s s (%.2fx the floor per file), peak %s KiB\n' \
    "$threads" "$t" "$(echo "$t / 4 / $floor" | bc -l)" "$(cat "$work/peak")"
done
