#!/usr/bin/env bash
# Times whole molbench seq runs (the engine's contig filter and a read pass) over a ~5 Mb
# genome and the demo reads, plain and gzip, with zcat of the same gzip file beside them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${MOLBENCH:-$here/build/bin/molbench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ref=/usr/share/unicycler-data/sample_data/reference.fasta
reads=/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz
# A ~5 Mb genome: the demo plasmids repeated under distinct names.
for i in $(seq 1 22); do sed "s/^>/>copy${i}_/" "$ref"; done > "$work/genome.fa"
gzip -k "$work/genome.fa"
zcat "$reads" > "$work/reads.fq"
cp "$reads" "$work/reads.fq.gz"

best() {  # best wall time of 3 runs of the command, in seconds
  local b=999999
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc); if (( $(echo "$t < $b" | bc) )); then b=$t; fi
  done
  echo "$b"
}
for f in genome.fa genome.fa.gz reads.fq reads.fq.gz; do
  mb=$(echo "scale=1; $(zcat -f "$work/$f" | wc -c) / 1000000" | bc)
  t=$(best "$bin" seq -m 500 "$work/$f")
  echo "seq -m 500 $f ($mb MB text): $t s, $(echo "scale=1; $mb / $t" | bc) MB/s"
  case $f in *.gz)
    z=$(best zcat "$work/$f")
    echo "  zcat $f: $z s, $(echo "scale=1; $mb / $z" | bc) MB/s";;
  esac
done
