#!/bin/sh
# Two builds of refhits side by side on one read pair with the engine's options
# (-1t1 -mem_mode -and), runs interleaved (old, new, old, new, ...) so that a busy machine weighs
# on both alike. Prints, per run, wall and CPU seconds, peak memory and the program's own stage
# times (REFHITS_PROFILE), and checks that both builds wrote the same bytes in every output file.
# usage: bench/refhits/two-builds.sh OLD_BIN NEW_BIN DB_PREFIX READS_1 READS_2 [ROUNDS] [THREADS]
#   DB_PREFIX: an index of "refhits index" (scripts/make-bundle builds it from the resfinder genes).
#   Pin it as the chain is pinned, e.g. taskset -c 9,10 bench/refhits/two-builds.sh ...
set -eu
old=$1 new=$2 db=$3 r1=$4 r2=$5 rounds=${6:-3} threads=${7:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/old" "$work/new"
# The same program name in both command lines, which the outputs may quote.
ln -s "$(readlink -f "$old")" "$work/old/refhits"
ln -s "$(readlink -f "$new")" "$work/new/refhits"
printf 'build\tround\twall_s\tuser_s\tsys_s\tpeak_MiB\tinput_s\tankers_s\tafter_s\n'
round=1
while [ "$round" -le "$rounds" ]; do
  for b in old new; do
    out="$work/out-$b"
    rm -rf "$out" && mkdir "$out"
    (cd "$out" && PATH="$work/$b:$PATH" REFHITS_PROFILE=1 /usr/bin/time -f '%e %U %S %M' -o ../time-$b \
      refhits -ipe "$r1" "$r2" -o out -t_db "$db" -t "$threads" -1t1 -mem_mode -and > stdout 2> stderr)
    read -r wall user sys kb < "$work/time-$b"
    awk -v b="$b" -v r="$round" -v w="$wall" -v u="$user" -v s="$sys" -v kb="$kb" '
      $2 == "REFHITS_PROFILE" { t[$3] = $4 }
      END { printf "%s\t%d\t%s\t%s\t%s\t%.0f\t%.2f\t%.2f\t%.2f\n", b, r, w, u, s, kb / 1024, t["input"], t["ankers"],
            t["alignment"] + t["vozarevo"] + t["assembly"] }' "$out/stderr"
  done
  for f in "$work/out-old"/*; do
    name=$(basename "$f")
    [ "$name" = stderr ] && continue
    cmp -s "$f" "$work/out-new/$name" || echo "DIFFERENT: $name (round $round)"
  done
  round=$((round + 1))
done
