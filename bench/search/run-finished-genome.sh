#!/bin/sh
# Whole contigscreen and lsearchn runs on a finished genome against the ResFinder genes: Klebsiella
# pneumoniae HS11286 as the kleborate examples hold it (a 5.33 Mb chromosome and six plasmids of
# 1.3 to 123 kb), in four shapes:
#   complete    the seven sequences of the file
#   chromosome  its first sequence alone
#   plasmids    the six others
#   chrom+107   the chromosome and one seeded random sequence of 107 bases
# contigscreen with the ResFinder set (--setupdb in a folder of its own) and lsearchn with
# `-word_size 11 -dust no -evalue 1e-20 -perc_identity 80 -outfmt 6`, at 1, 2, 4 and 8 threads (or the
# counts of THREADS), for each build folder given (so that two commits are measured on the same
# inputs), ROUNDS times (default 3) interleaved. Prints each run, then per build, program, shape and
# thread count: fastest and median wall seconds, CPU seconds (user + system) of the fastest run, the
# highest peak resident memory (MiB), table rows, and whether every table is byte-identical to the
# first build's one-thread table of that program and shape; then per build and program the speed-up
# of the highest count over one thread on the complete genome, and its peak against the
# chromosome's alone at that count.
# Usage: bench/search/run-finished-genome.sh [build folder...]   (default: build)
set -eu
[ $# -gt 0 ] || set -- build
for build in "$@"; do
  for prog in contigscreen lsearchn makelsearchdb; do
    [ -x "$build/bin/$prog" ] || { echo "missing $build/bin/$prog: build the $prog program first" >&2; exit 1; }
  done
done
here=$(cd "$(dirname "$0")/../.." && pwd)
genome=$here/data/kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz
resfinder=/usr/share/resfinder/db
[ -f "$genome" ] || { echo "missing $genome (data/ of the work tree)" >&2; exit 1; }
[ -d "$resfinder" ] || { echo "missing $resfinder (Debian package resfinder-db)" >&2; exit 1; }
threads=${THREADS:-"1 2 4 8"}
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The screening set: every ResFinder gene file, in name order.
mkdir -p "$work/db/resfinder"
for f in $(ls "$resfinder"/*.fsa | sort); do
  cat "$f"
  echo
done | grep -v '^$' >"$work/db/resfinder/sequences"
"$1/bin/contigscreen" --setupdb --datadir "$work/db" >/dev/null
"$1/bin/makelsearchdb" --in "$work/db/resfinder/sequences" --out "$work/resfinder" --dbtype nucl >/dev/null

xz -dc "$genome" >"$work/complete.fna"
python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
records = []
for line in open(work + '/complete.fna'):
    if line.startswith('>'):
        records.append([line])
    else:
        records[-1].append(line)
assert len(records) == 7, len(records)
text = [''.join(r) for r in records]
open(work + '/chromosome.fna', 'w').write(text[0])
open(work + '/plasmids.fna', 'w').write(''.join(text[1:]))
rng = random.Random(107)
extra = ''.join(rng.choice('ACGT') for _ in range(107))
open(work + '/chrom+107.fna', 'w').write(text[0] + '>extra_107 seeded random sequence\n' + extra + '\n')
EOF

shapes="complete chromosome plasmids chrom+107"
first=$(echo "$threads" | awk '{ print $1 }')
printf '%-24s %-12s %-10s %7s %8s %8s %9s %6s %9s\n' build program shape threads wall_s cpu_s peak_MiB rows identical
for round in $(seq "$rounds"); do
  for build in "$@"; do
    for shape in $shapes; do
      for t in $threads; do
        for prog in contigscreen lsearchn; do
          out="$work/out.tsv"
          if [ "$prog" = contigscreen ]; then
            /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$build/bin/contigscreen" "$work/$shape.fna" \
              --db resfinder --datadir "$work/db" --threads "$t" >"$out"
          else
            /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$build/bin/lsearchn" -query "$work/$shape.fna" \
              -db "$work/resfinder" -word_size 11 -dust no -evalue 1e-20 -perc_identity 80 -num_threads "$t" \
              -outfmt 6 -out "$out" 2>/dev/null
          fi
          read -r wall user_s sys_s rss_kb <"$work/time.txt"
          ref="$work/ref.$prog.$shape.tsv"
          [ -f "$ref" ] || cp "$out" "$ref"
          same=yes
          cmp -s "$ref" "$out" || same=NO
          rows=$(grep -vc '^#' "$out" || true)
          awk -v b="$build" -v p="$prog" -v g="$shape" -v t="$t" -v w="$wall" -v c="$user_s" -v y="$sys_s" \
            -v m="$rss_kb" -v r="$rows" -v s="$same" \
            'BEGIN { printf "%-24s %-12s %-10s %7d %8.2f %8.2f %9.1f %6d %9s\n", b, p, g, t, w, c + y, m / 1024, r, s }' |
            tee -a "$work/rows"
        done
      done
    done
  done
done

echo
echo "fastest of $rounds rounds (median wall beside it); peak: the highest; identical: every round"
printf '%-24s %-12s %-10s %7s %8s %8s %8s %9s %6s %9s\n' build program shape threads min_s median_s cpu_s peak_MiB rows \
  identical
for build in "$@"; do
  for prog in contigscreen lsearchn; do
    for shape in $shapes; do
      for t in $threads; do
        awk -v b="$build" -v p="$prog" -v g="$shape" -v t="$t" '
          $1 == b && $2 == p && $3 == g && $4 == t {
            n++; w[n] = $5; if (n == 1 || $5 < min) { min = $5; cpu = $6 } if ($7 > peak) peak = $7
            rows = $8; if ($9 != "yes") same = "NO" }
          END {
            if (!n) exit
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (w[j] < w[i]) { x = w[i]; w[i] = w[j]; w[j] = x }
            med = n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2
            printf "%-24s %-12s %-10s %7d %8.2f %8.2f %8.2f %9.1f %6d %9s\n", b, p, g, t, min, med, cpu, peak, rows, same == "" ? "yes" : same }' \
          "$work/rows" | tee -a "$work/best"
      done
    done
  done
done

echo
last=$(echo "$threads" | awk '{ print $NF }')
for build in "$@"; do
  for prog in contigscreen lsearchn; do
    awk -v b="$build" -v p="$prog" -v one="$first" -v top="$last" '
      $1 == b && $2 == p && $3 == "complete" && $4 == one { w1 = $5 }
      $1 == b && $2 == p && $3 == "complete" && $4 == top { wt = $5; mt = $8 }
      $1 == b && $2 == p && $3 == "chromosome" && $4 == top { mc = $8 }
      END { if (wt > 0) printf "%s %s: complete genome %s threads %.2fx faster than %s; peak %.1f MiB against %.1f for the chromosome alone\n", b, p, top, w1 / wt, one, mt, mc }' \
      "$work/best"
  done
done
