#!/bin/sh
# Whole runs of taxsorter on the demo database: the demo read pair (gzip) and one million reads
# simulated from the database's taxa, at one thread and at all threads. Prints wall time,
# reads per second and peak memory beside the table's size.
# Usage: bench/taxsorter/run-demo.sh [build folder]
set -eu
build=${1:-build}
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/taxsorter-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
reads=/usr/share/unicycler-data/sample_data

# 166667 reads from each of the six taxa: 1,000,002 reads (first mates only).
"$bin/taxsorter-demodb" "$work/db" 166667
table=$(stat -c %s "$work/db/hash.tsd")
echo "table: hash.tsd $table bytes; machine: $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-28s %8s %10s %12s %12s\n' input threads wall_s reads_per_s peak_rss_kb

run() {
  label=$1; threads=$2; count=$3; shift 3
  /usr/bin/time -f '%e %M' -o "$work/time" env ${PROFILE:+ORVAN_EXPERIMENT_PROFILE=$PROFILE} \
    "$bin/taxsorter" --db "$work/db" -o - --threads "$threads" "$@" 2>/dev/null
  set -- $(cat "$work/time")
  printf '%-28s %8s %10s %12.0f %12s\n' "$label" "$threads" "$1" "$(echo "$count / $1" | bc -l)" "$2"
}

all=$(nproc)
for t in 1 "$all"; do
  run "demo pair (gzip, 50200)" "$t" 50200 --paired "$reads/short_reads_1.fastq.gz" "$reads/short_reads_2.fastq.gz"
  run "simulated (plain, 1000002)" "$t" 1000002 "$work/db/demo_R1.fastq"
done
# The table read through the guarded map behind the 224 MiB query cache (profile B), and by
# blocks through parallel readers behind it (profile A): memory beside the plain map's.
PROFILE=B run "simulated, profile B" "$all" 1000002 "$work/db/demo_R1.fastq"
PROFILE=A run "simulated, profile A" "$all" 1000002 "$work/db/demo_R1.fastq"
