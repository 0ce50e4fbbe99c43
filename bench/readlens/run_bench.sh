#!/bin/sh
# Reads per second of readlens on a paired gzip sample, with 1 and 2 threads (two inputs).
# Usage: run_bench.sh <build dir> [R1.fastq.gz R2.fastq.gz]
set -eu
build=${1:?build folder}
r1=${2:-/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz}
r2=${3:-/usr/share/unicycler-data/sample_data/short_reads_2.fastq.gz}
prog="$build/bin/readlens"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
reads=$(( ($(zcat "$r1" | wc -l) + $(zcat "$r2" | wc -l)) / 4 ))
for threads in 1 2; do
  best=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$prog" -q --outdir "$out" --threads "$threads" "$r1" "$r2" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf 'threads=%s reads=%s best_seconds=%.3f reads_per_second=%.0f\n' \
    "$threads" "$reads" "$best" "$(echo "$reads / $best" | bc -l)"
done
