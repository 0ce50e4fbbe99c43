#!/bin/sh
# Two builds of the annotation program and the contig screening program, run in turn on the
# same input as the engine's stages run them (THREADS, default 2, on the CORES taskset list,
# default 8,9): annotwell, then contigscreen on each screening set, the base build's run then
# the changed one's, ROUNDS times (default 2). Prints wall seconds, CPU seconds (user+system)
# and peak resident memory of each run, with the load average when it started; the machine's
# load moves the wall more than the CPU. With KEEP set, the output folders and tables of the
# last round stay in the work folder, for a byte comparison of the two builds.
#
# Usage: bench/annotwell/side_by_side.sh <base bin folder> <changed bin folder> <annotation db folder>
#                                        <rRNA profile folder> <screening folder> [assembly.fasta[.gz]]
# The screening folder is the bundle's contigscreen folder (scripts/make-bundle), one indexed set
# per sub-folder; the sets screened are SETS (default "vfdb resfinder card").
set -eu
base=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
db=$3
rrna=$4
screen=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
assembly=${6:-$root/data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz}
cores=${CORES:-8,9}
threads=${THREADS:-2}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
# The contigs under their node names, as the demo's assembly stage leaves them.
case "$assembly" in
  *.gz) gzip -dc "$assembly" ;;
  *) cat "$assembly" ;;
esac | sed -E 's/^>(NODE_[0-9]+)_.*$/>\1/' > "$work/contigs.fasta"
round=1
while [ "$round" -le "${ROUNDS:-2}" ]; do
  for which in base after; do
    bin=$base
    [ "$which" = after ] && bin=$after
    rm -rf "$work/$which"
    mkdir -p "$work/$which"
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -o "$work/time" -f "%e %U %S %M" taskset -c "$cores" "$bin/annotwell" --outdir "$work/$which/annotation" \
      --prefix s --locustag ARG --cpus "$threads" --dbdir "$db" --rrnaseek-dbdir "$rrna" "$work/contigs.fasta" \
      > /dev/null 2> "$work/$which/annotwell.log"
    awk -v w="$which" -v r="$round" -v l="$load" \
      '{printf "annotwell %s round %s: %.1f s wall, %.1f CPU-s, %.0f MB peak (load %s)\n", w, r, $1, $2 + $3, $4 / 1024, l}' "$work/time"
    for set in ${SETS:-vfdb resfinder card}; do
      load=$(cut -d' ' -f1 /proc/loadavg)
      /usr/bin/time -o "$work/time" -f "%e %U %S %M" taskset -c "$cores" "$bin/contigscreen" --db "$set" --datadir "$screen" \
        --threads "$threads" "$work/contigs.fasta" > "$work/$which/$set.tsv" 2> /dev/null
      awk -v w="$which" -v r="$round" -v l="$load" -v s="$set" \
        '{printf "contigscreen %s %s round %s: %.1f s wall, %.1f CPU-s, %.0f MB peak (load %s)\n", s, w, r, $1, $2 + $3, $4 / 1024, l}' "$work/time"
    done
  done
  round=$((round + 1))
done
[ -z "${KEEP:-}" ] || echo "outputs in $work/base and $work/after"
