#!/bin/sh
# Whole runs of the genecall program on the demo plasmids, both modes: wall time and peak
# memory. Usage: bench/genecall/run-demo.sh [build folder]
set -eu
build=${1:-build}
bin="$build/bin/genecall"
ref=/usr/share/unicycler-data/sample_data/reference.fasta
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for mode in single meta; do
  /usr/bin/time -f "$mode: %e s wall, %M KiB peak" "$bin" -q -p "$mode" -f gff -i "$ref" \
    -o "$out/$mode.gff" -a "$out/$mode.faa" -d "$out/$mode.fna"
  echo "$mode: $(grep -vc '^#' "$out/$mode.gff") genes"
done
