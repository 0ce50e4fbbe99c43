#!/bin/sh
# How well protscan's database build and search use their threads, on real genomes' proteins:
#   queries  the first 4,544 proteins genecall predicts on the kaptive example `inexact_match` (Klebsiella)
#   targets  the proteins of three genomes of the ragout examples: E. coli MG1655, V. cholerae H1 and
#            S. aureus COL (10,500 proteins, 3.2 million residues)
# Each round runs `makedb --threads T` then `lsearchp --threads T` (tabular report) of every build
# given, one build after the other, the order of the builds swapped every other round. Prints per
# build and step: wall seconds, user+system CPU seconds and CPU use in % (of 100 per thread), each
# round's figures separated by commas, and the peak resident memory. Then checks that every build's
# databases and reports are byte-identical to the first build's: the tabular report, the XML report
# as cardmatch asks for it (`--outfmt 5 --xml-blord-format`) and the report at one thread.
# PIN="0-7" runs everything under `taskset -c 0-7`. KEEP=<folder> keeps the data there (and reuses it).
# OFFCPU=1 (root, perf) runs each build's two steps once more under `perf record -e sched:sched_switch -a`
# and prints the thread-seconds its threads were asleep (the program's serial parts and idle
# workers) apart from those they were preempted by other processes (bench/protscan/offcpu.py).
# Usage: bench/protscan/run-threads.sh <protscan> [<protscan of other code> ...]
#        (ROUNDS, default 3; THREADS, default 8; needs build/bin/genecall or GENECALL=<path>)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <protscan> [<protscan> ...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")/../.." && pwd)
genecall=${GENECALL:-$here/build/bin/genecall}
[ -x "$genecall" ] || { echo "missing $genecall" >&2; exit 1; }
kaptive=$here/data/kaptive/usr/share/doc/kaptive/examples
ragout=$here/data/ragout/usr/share/doc/ragout/examples
[ -d "$kaptive" ] && [ -d "$ragout" ] || { echo "missing $kaptive or $ragout (data/ of the work tree)" >&2; exit 1; }
rounds=${ROUNDS:-3}
threads=${THREADS:-8}
if [ -n "${KEEP:-}" ]; then work=$KEEP; mkdir -p "$work"; else work=$(mktemp -d); trap 'rm -rf "$work"' EXIT INT TERM; fi
pin=
[ -z "${PIN:-}" ] || pin="taskset -c $PIN"

if [ ! -s "$work/targets.faa" ]; then
  gzip -dc "$kaptive/inexact_match.fasta.gz" >"$work/inexact_match.fna"
  "$genecall" -q -i "$work/inexact_match.fna" -a "$work/inexact_match.faa" -o /dev/null
  awk '/^>/ { n++ } n <= 4544' "$work/inexact_match.faa" >"$work/queries.faa"
  for g in E.Coli/references/MG1655-K12 V.Cholerae/references/H1 S.Aureus/references/COL; do
    gzip -dc "$ragout/$g.fasta.gz" >"$work/$(basename "$g").fna"
    "$genecall" -q -i "$work/$(basename "$g").fna" -a "$work/$(basename "$g").faa" -o /dev/null
  done
  cat "$work/MG1655-K12.faa" "$work/H1.faa" "$work/COL.faa" >"$work/targets.faa"
fi
echo "queries $(grep -c '>' "$work/queries.faa"), targets $(grep -c '>' "$work/targets.faa"), threads $threads, rounds $rounds"

# One timed step: appends "wall cpu peak_kB" to the file named first.
timed() {
  to=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" $pin "$@"
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time" >>"$to"
}

n=0
for p in "$@"; do
  n=$((n + 1))
  : >"$work/makedb.$n"
  : >"$work/lsearchp.$n"
done
r=0
while [ "$r" -lt "$rounds" ]; do
  r=$((r + 1))
  order=$(seq 1 $#)
  [ $((r % 2)) -eq 0 ] && order=$(seq $# -1 1)
  for i in $order; do
    eval "p=\${$i}"
    timed "$work/makedb.$i" "$p" makedb --in "$work/targets.faa" --db "$work/db.$i.psdb" --threads "$threads"
    timed "$work/lsearchp.$i" "$p" lsearchp --db "$work/db.$i.psdb" --query "$work/queries.faa" \
      --out "$work/out.$i.tsv" --threads "$threads" --quiet
  done
done

printf "%-4s %-9s %-24s %-24s %-20s %s\n" build step wall_s cpu_s cpu_% peak_MiB
i=0
for p in "$@"; do
  i=$((i + 1))
  for step in makedb lsearchp; do
    f=$work/$step.$i
    awk -v b="$i" -v s="$step" '{ w = w (NR > 1 ? "," : "") $1; c = c (NR > 1 ? "," : "") $2
        u = u (NR > 1 ? "," : "") ($1 > 0 ? int(100 * $2 / $1 + 0.5) : 0); m = ($3 > m ? $3 : m) }
      END { printf "%-4s %-9s %-24s %-24s %-20s %d\n", b, s, w, c, u, m / 1024 }' "$f"
  done
done
i=0
for p in "$@"; do
  i=$((i + 1))
  echo "build $i: $p"
done

# The same outputs from every build, and at one thread.
i=0
for p in "$@"; do
  i=$((i + 1))
  cp "$work/db.$i.psdb" "$work/db.psdb"  # the XML report names the database
  "$p" lsearchp --db "$work/db.psdb" --query "$work/queries.faa" --out "$work/xml.$i" --outfmt 5 \
    --xml-blord-format --threads "$threads" --quiet
  "$p" lsearchp --db "$work/db.$i.psdb" --query "$work/queries.faa" --out "$work/one.$i.tsv" --threads 1 --quiet
  same=yes
  for f in db.N.psdb out.N.tsv xml.N; do
    cmp -s "$work/$(echo $f | sed "s/N/1/")" "$work/$(echo $f | sed "s/N/$i/")" || same="no ($f)"
  done
  cmp -s "$work/one.$i.tsv" "$work/out.1.tsv" || same="no (one thread)"
  echo "build $i: database, tabular and XML reports and the one-thread report identical to build 1's: $same;" \
    "$(wc -l <"$work/out.$i.tsv") alignments, $(cut -f1 "$work/out.$i.tsv" | sort -u | wc -l) queries with one"
done

if [ "${OFFCPU:-0}" = 1 ]; then
  i=0
  for p in "$@"; do
    i=$((i + 1))
    perf record -q -e sched:sched_switch -a -o "$work/sched.data" -- $pin "$p" makedb --in "$work/targets.faa" \
      --db "$work/off.psdb" --threads "$threads" 2>/dev/null
    printf "build %s makedb:   " "$i"
    perf script -i "$work/sched.data" 2>/dev/null | python3 "$here/bench/protscan/offcpu.py" protscan
    perf record -q -e sched:sched_switch -a -o "$work/sched.data" -- $pin "$p" lsearchp --db "$work/off.psdb" \
      --query "$work/queries.faa" --out "$work/off.tsv" --threads "$threads" --quiet 2>/dev/null
    printf "build %s lsearchp: " "$i"
    perf script -i "$work/sched.data" 2>/dev/null | python3 "$here/bench/protscan/offcpu.py" protscan
  done
fi
