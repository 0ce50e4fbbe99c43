#!/usr/bin/env bash
# Times whole molbench runs: seq and stats over a ~5 Mb genome and the demo reads (plain and
# gzip, one thread and all threads) with zcat of the same gzip files as the decompression limit;
# subseq through the FASTA index of the genome; fx2tab and translate on the reads and reference.
# Usage: bench/molbench/run-commands.sh [path/to/molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-${MOLBENCH:-$here/build/bin/molbench}}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=inputs.sh
source "$here/bench/molbench/inputs.sh"
cpus=$(nproc)

# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
line() {  # label, megabytes of text, command...
  local label=$1 mb=$2; shift 2
  local t; t=$(best "$@")
  echo "$label: $t s, $(echo "scale=1; $mb / $t" | bc) MB/s"
}
for f in genome.fa genome.fa.gz reads.fq reads.fq.gz; do
  mb=$(echo "scale=1; $(zcat -f "$work/$f" | wc -c) / 1000000" | bc)
  for j in 1 "$cpus"; do
    line "seq -m 500 $f -j $j ($mb MB text)" "$mb" "$bin" -j "$j" seq -m 500 "$work/$f"
    line "stats -a $f -j $j" "$mb" "$bin" -j "$j" stats -a "$work/$f"
  done
  case $f in *.gz) line "  zcat $f" "$mb" zcat "$work/$f";; esac
done
# subseq through the index: 1000 regions of 1 kb across the genome's records.
"$bin" --quiet subseq -r 1:10 --chr copy1_NC_016833.1 "$work/genome.fa" > /dev/null  # builds the index once
chrs=$(grep '^>' "$work/genome.fa" | cut -c2- | cut -d' ' -f1 | paste -sd, -)
line "subseq -r 2001:3000 --chr (66 records, indexed)" 5 "$bin" --quiet subseq -r 2001:3000 --chr "$chrs" "$work/genome.fa"
line "subseq -r 2001:3000 (streamed, gzip)" 5 "$bin" --quiet subseq -r 2001:3000 "$work/genome.fa.gz"
mb=$(echo "scale=1; $(wc -c < "$work/reads.fq") / 1000000" | bc)
line "fx2tab -n -l -g -q reads.fq" "$mb" "$bin" fx2tab -n -l -g -q "$work/reads.fq"
line "translate -f 6 reads.fq" "$mb" "$bin" translate -f 6 "$work/reads.fq"
mb=$(echo "scale=2; $(wc -c < "$ref") / 1000000" | bc)
line "translate -f 6 reference.fasta" "$mb" "$bin" translate -f 6 "$ref"
line "fx2tab -n -l -g reference.fasta" "$mb" "$bin" fx2tab -n -l -g "$ref"
