#!/usr/bin/env bash
# Whole runs of the anchormap program (wall time, peak memory, reads/s) on the demo long reads
# against the demo reference, at 1 thread and at every core; checks that both outputs agree.
# Usage: bench/anchormap/time_program.sh [build folder]   (default: build)
set -euo pipefail
build=${1:-build}
prog="$build/bin/anchormap"
data=/usr/share/unicycler-data/sample_data
reads="$data/long_reads_high_depth.fastq.gz"
[[ -x "$prog" ]] || { echo "no $prog: build the anchormap program first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
n=$(zcat "$reads" | awk 'END { print NR / 4 }')
all=$(nproc)
for t in 1 "$all"; do
  /usr/bin/time -f "%e %M" -o "$tmp/time_$t" "$prog" -x map-ont -c -t "$t" "$data/reference.fasta" "$reads" \
    -o "$tmp/out_$t.paf" 2>/dev/null
  read -r wall kb < "$tmp/time_$t"
  awk -v t="$t" -v w="$wall" -v kb="$kb" -v n="$n" \
    'BEGIN { printf "threads %3d  wall %6.2f s  peak %7.1f MB  %8.1f reads/s\n", t, w, kb / 1024, n / w }'
done
cmp -s "$tmp/out_1.paf" "$tmp/out_$all.paf" && echo "outputs identical" || { echo "outputs differ" >&2; exit 1; }
