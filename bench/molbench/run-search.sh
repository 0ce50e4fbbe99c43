#!/usr/bin/env bash
# Times whole molbench runs of the search commands on the demo reads (written 8 times over, so
# that a run lasts long enough to measure): grep by sequence with 0 and 2 mismatches, and
# locate of 100 primers (20-mers of the demo reference), and grep by those 100 primers, each with
# one thread and all threads.
# Usage: bench/molbench/run-search.sh [path/to/molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-${MOLBENCH:-$here/build/bin/molbench}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ref=/usr/share/unicycler-data/sample_data/reference.fasta
reads=/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz
for _ in 1 2 3 4 5 6 7 8; do zcat "$reads"; done > "$work/reads.fq"
# 100 primers: 20 bases every 2 kb of the reference's first record.
"$bin" --quiet seq -w 0 "$ref" | awk 'NR==2 { for (i = 0; i < 100; i++) printf ">p%d\n%s\n", i, substr($0, 1 + i * 2000, 20) }' \
  > "$work/primers.fa"
grep -v '^>' "$work/primers.fa" > "$work/primers.txt"
primer=$(sed -n 2p "$work/primers.fa")

# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
mb=$(echo "scale=1; $(wc -c < "$work/reads.fq") / 1000000" | bc)
cpus=$(nproc)
line() {  # label, command...
  local label=$1; shift
  local t; t=$(best "$@")
  echo "$label: $t s, $(echo "scale=1; $mb / $t" | bc) MB/s"
}
echo "reads: $mb MB of FASTQ"
for j in 1 "$cpus"; do
  line "grep -s -p <20-mer> -j $j" "$bin" -j "$j" grep -s -p "$primer" "$work/reads.fq"
  line "grep -s -m 2 -p <20-mer> -j $j" "$bin" -j "$j" grep -s -m 2 -p "$primer" "$work/reads.fq"
  line "grep -s -m 2 -f 100 primers -j $j" "$bin" -j "$j" grep -s -m 2 -f "$work/primers.txt" "$work/reads.fq"
  line "locate -f 100 primers -j $j" "$bin" -j "$j" locate -f "$work/primers.fa" "$work/reads.fq"
  line "locate -f 100 primers -m 2 -j $j" "$bin" -j "$j" locate -m 2 -f "$work/primers.fa" "$work/reads.fq"
done
