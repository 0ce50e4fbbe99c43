#!/bin/sh
# Two builds of markerhunt side by side on one assembly with the engine's options
# (--threads N --plus), runs interleaved (old, new, old, new, ...) so that a busy machine weighs
# on both alike. Prints, per run, wall and CPU seconds and peak memory, and checks that both
# builds wrote the same table and the same standard output and error.
# usage: bench/markerhunt/two-builds.sh OLD_BIN NEW_BIN DATABASE CONTIGS [ROUNDS] [THREADS]
#   DATABASE: the installed database folder (".../markerhunt/latest"; scripts/make-bundle builds it).
#   Pin it as the chain is pinned, e.g. taskset -c 9,10 bench/markerhunt/two-builds.sh ...
set -eu
old=$1 new=$2 db=$3 contigs=$4 rounds=${5:-3} threads=${6:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'build\tround\twall_s\tuser_s\tsys_s\tpeak_MiB\trows\n'
round=1
while [ "$round" -le "$rounds" ]; do
  for b in old new; do
    bin=$old
    [ "$b" = new ] && bin=$new
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" --nucleotide "$contigs" --database "$db" \
      --threads "$threads" --plus --output "$work/$b.tsv" > "$work/$b.out" 2> "$work/$b.err"
    read -r wall user sys kb < "$work/time"
    printf '%s\t%d\t%s\t%s\t%s\t%.0f\t%d\n' "$b" "$round" "$wall" "$user" "$sys" "$((kb / 1024))" \
      "$(($(wc -l < "$work/$b.tsv") - 1))"
  done
  for f in tsv out err; do
    cmp -s "$work/old.$f" "$work/new.$f" || echo "DIFFERENT: .$f (round $round)"
  done
  round=$((round + 1))
done
