#!/bin/sh
# Whole mapping runs of refhits against the index of a finished genome: K. pneumoniae HS11286 of the
# kleborate examples (chromosome and six plasmids, 5.68 Mb), 100,000 read pairs (200,000 reads)
# simulated from it (simulate_genome_reads.py), default outputs. At each thread count of THREADS
# (default 1 2 4), ROUNDS times (default 3): wall, user and system seconds, peak memory, and in one
# more run under strace the threads the run started. Every run's result files are compared byte for
# byte with the first run's. With BEFORE=<refhits> that program's runs alternate with this build's
# (the same program name in both command lines, which the outputs quote).
# usage: bench/refhits/genome-mapping.sh [build folder]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
threads=${THREADS:-1 2 4}
rounds=${ROUNDS:-3}
genome=$here/../../data/kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new"
ln -s "$(readlink -f "$build/bin/refhits")" "$work/new/refhits"
builds=new
if [ -n "${BEFORE:-}" ]; then
  mkdir "$work/before"
  ln -s "$(readlink -f "$BEFORE")" "$work/before/refhits"
  builds="before new"
fi
xz -dc "$genome" > "$work/genome.fa"
"$work/new/refhits" index -i "$work/genome.fa" -o "$work/genome" > /dev/null 2>&1
python3 "$here/simulate_genome_reads.py" "$work/genome.fa" "$work/reads" 100000
echo "index: $(du -k "$work/genome.comp.b" | cut -f1) KiB of .comp.b; reads: 200000"
printf 'build\tthreads\tround\twall_s\tuser_s\tsys_s\tpeak_MiB\tthreads_started\n'
first=
for t in $threads; do
  round=1
  while [ "$round" -le "$rounds" ]; do
    for b in $builds; do
      out="$work/out-$b-$t"
      rm -rf "$out" && mkdir "$out"
      (cd "$out" && PATH="$work/$b:$PATH" /usr/bin/time -f '%e %U %S %M' -o ../time \
        refhits -ipe "$work/reads_1.fq" "$work/reads_2.fq" -o out -t_db "$work/genome" -t "$t" > stdout 2> stderr)
      started=-
      if [ "$round" -eq 1 ] && command -v strace > /dev/null; then
        (cd "$out" && PATH="$work/$b:$PATH" strace -f -qqq -e trace=clone,clone3 -o ../trace \
          refhits -ipe "$work/reads_1.fq" "$work/reads_2.fq" -o traced -t_db "$work/genome" -t "$t" \
          > /dev/null 2>&1)
        started=$(grep -c CLONE_THREAD "$work/trace" || true)
        rm -f "$out"/traced.*
      fi
      read -r wall user sys kb < "$work/time"
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%.0f\t%s\n' "$b" "$t" "$round" "$wall" "$user" "$sys" "$(echo "$kb / 1024" | bc -l)" \
        "$started"
      [ -n "$first" ] || { first="$work/first" && cp -r "$out" "$first"; }
      for f in "$first"/out.*; do
        cmp -s "$f" "$out/$(basename "$f")" || echo "DIFFERENT: $(basename "$f") ($b, $t threads, round $round)"
      done
    done
    round=$((round + 1))
  done
done
