#!/usr/bin/env bash
# Times whole molbench runs of the record-set commands on the demo reads: rmdup by sequence (both
# strands) and by identifier, head, range from the end, duplicate, restart and rename.
# Usage: bench/molbench/run-record-sets.sh [path/to/molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-${MOLBENCH:-$here/build/bin/molbench}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
reads=/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz
zcat "$reads" > "$work/reads.fq"
# Every read twice, the copies under new names, so half the records are sequence duplicates.
"$bin" --quiet rename -n "$work/reads.fq" "$work/reads.fq" > "$work/twice.fq"

# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
mb=$(echo "scale=1; $(wc -c < "$work/twice.fq") / 1000000" | bc)
n=$(( $(wc -l < "$work/twice.fq") / 4 ))
for args in "rmdup -s" "rmdup -s -P" "rmdup" "head -n 1000000000" "range -r -1000:-1" "duplicate -n 2" \
  "restart -i 10"; do
  # shellcheck disable=SC2086
  t=$(best "$bin" --quiet $args "$work/twice.fq")
  echo "$args on $n reads ($mb MB): $t s, $(echo "scale=1; $mb / $t" | bc) MB/s"
done
