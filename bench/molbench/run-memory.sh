#!/usr/bin/env bash
# Peak memory and wall time of molbench's streaming commands on one million and four million
# reads (the demo read pair repeated), plain text and gzip: the peak should not grow with the input.
# Usage: run-memory.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${MOLBENCH:-${1:-$here/build}/bin/molbench}"
demo=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for _ in $(seq 1 10); do zcat "$demo/short_reads_1.fastq.gz" "$demo/short_reads_2.fastq.gz"; done > "$work/1M.fq"
for _ in 1 2 3 4; do cat "$work/1M.fq"; done > "$work/4M.fq"
gzip -k "$work/1M.fq" "$work/4M.fq"
"$bin" fx2tab "$work/1M.fq" > "$work/1M.tab"
commands=(
  "seq -r -p -t dna" "seq -m 100" "fq2fa" "fx2tab" "fx2tab -n -l -g" "convert" "range -r 5:20"
  "range -r -5:-1" "duplicate -n 1" "watch -f ReadLen" "replace -p A -r T" "rename" "grep -p short_read_1/"
  "grep -s -p ACGTACGT" "head -n 10" "translate" "subseq -r 1:10" "sum")
printf '| command | input | wall s | peak MiB |\n| --- | --- | --- | --- |\n'
for c in "${commands[@]}"; do
  for f in 1M.fq 4M.fq 4M.fq.gz; do
    # shellcheck disable=SC2086
    /usr/bin/time -f '%e %M' -o "$work/time" "$bin" $c "$work/$f" > /dev/null 2>&1 || true
    read -r t m < "$work/time"
    printf '| %s | %s | %s | %.1f |\n' "$c" "$f" "$t" "$(echo "$m / 1024" | bc -l)"
  done
done
for c in "tab2fx" ; do
  /usr/bin/time -f '%e %M' -o "$work/time" "$bin" $c "$work/1M.tab" > /dev/null 2>&1 || true
  read -r t m < "$work/time"; printf '| %s | 1M.tab | %s | %.1f |\n' "$c" "$t" "$(echo "$m / 1024" | bc -l)"
done
