#!/bin/sh
# Whole mapping runs of refhits on the engine's command line: the installed resistance genes
# indexed, reads simulated at 30x from the demo reference with four of those genes planted in it,
# mapped on one thread and on every core. Prints wall time, peak memory and reads per second.
# usage: bench/refhits/run-mapping.sh [build folder]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bin=$build/bin/refhits
ref=/usr/share/unicycler-data/sample_data/reference.fasta
db_dir=/usr/share/resfinder/db
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$db_dir"/*.fsa > "$work/genes.fsa"
"$bin" index -i "$work/genes.fsa" -o "$work/genes" > /dev/null 2>&1
python3 "$here/simulate_planted.py" "$ref" "$db_dir" "$work/reads" 30 > "$work/planted.txt"
reads=$(( $(wc -l < "$work/reads_1.fq") / 2 ))
for threads in 1 $(nproc); do
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin" -ipe "$work/reads_1.fq" "$work/reads_2.fq" -o "$work/out" \
    -t_db "$work/genes" -t "$threads" -1t1 -mem_mode -and 2> /dev/null
  read -r secs kb < "$work/time"
  echo "threads $threads: $secs s, peak $((kb / 1024)) MiB, $(echo "$reads / $secs" | bc) reads/s," \
    "$(($(wc -l < "$work/out.res") - 1)) templates reported"
done
echo "planted: $(tr '\n' ' ' < "$work/planted.txt")"
cut -f1,5,6,9 "$work/out.res"
