#!/usr/bin/env bash
# Times whole molbench runs of the reshaping commands on the demo reads: sample by proportion
# (plain and gzip input), sample by number in one and two passes, shuffle, sort by sequence and
# split by size; and on the ~5 Mb genome the two-pass shuffle and sort through the FASTA index.
# Usage: bench/molbench/run-reshape.sh [path/to/molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-${MOLBENCH:-$here/build/bin/molbench}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=inputs.sh
source "$here/bench/molbench/inputs.sh"
# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
mb=$(echo "scale=1; $(wc -c < "$work/reads.fq") / 1000000" | bc)
n=$(( $(wc -l < "$work/reads.fq") / 4 ))
report() {  # label, seconds
  echo "$1 on $n reads ($mb MB): $2 s, $(echo "scale=1; $mb / $2" | bc) MB/s"
}
for p in 0.1 0.5; do
  report "sample -p $p" "$(best "$bin" --quiet sample -p "$p" "$work/reads.fq")"
  report "sample -p $p (gzip input)" "$(best "$bin" --quiet sample -p "$p" "$work/reads.fq.gz")"
done
report "sample -n 10000" "$(best "$bin" --quiet sample -n 10000 "$work/reads.fq")"
report "sample -n 10000 -2" "$(best "$bin" --quiet sample -n 10000 -2 "$work/reads.fq")"
report "shuffle" "$(best "$bin" --quiet shuffle "$work/reads.fq")"
report "sort -s" "$(best "$bin" --quiet sort -s "$work/reads.fq")"
report "split -s 50000" "$(best "$bin" --quiet split -f -s 50000 -O "$work/parts" "$work/reads.fq")"
gmb=$(echo "scale=1; $(wc -c < "$work/genome.fa") / 1000000" | bc)
for args in "shuffle -2" "sort -2 -r" "sort -2 -l"; do
  # shellcheck disable=SC2086
  t=$(best "$bin" --quiet $args "$work/genome.fa")
  echo "$args on the genome ($gmb MB, index reused after the first run): $t s"
done
