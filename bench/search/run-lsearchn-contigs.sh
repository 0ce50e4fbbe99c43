#!/bin/sh
# Whole lsearchn runs of the many-contig shape: 1,058 contigs of 5 kb (seeded random sequence,
# 50 % GC; every fourth contig carries a ResFinder gene, every second of those
# reverse-complemented) against a database of every ResFinder gene. Each build folder given
# runs at 1 and 4 threads (or the counts given in THREADS), one process per run, so builds of
# two commits are measured side by side on the same inputs; ROUNDS=n repeats the whole series
# n times, interleaved, to tell a change from the noise of a shared machine.
# Prints: build, threads, wall seconds, CPU seconds (user, system, total), peak resident
# memory (MiB), page faults (minor, thousands), report lines, and whether the report is
# byte-identical to the first run's.
# Usage: bench/search/run-lsearchn-contigs.sh [build folder...]   (default: build)
set -eu
[ $# -gt 0 ] || set -- build
threads=${THREADS:-"1 4"}
rounds=${ROUNDS:-1}
for build in "$@"; do
  for prog in lsearchn makelsearchdb; do
    if [ ! -x "$build/bin/$prog" ]; then
      echo "missing $build/bin/$prog: build the $prog program first" >&2
      exit 1
    fi
  done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for f in $(ls /usr/share/resfinder/db/*.fsa | sort); do
  cat "$f"
  echo
done | grep -v '^$' >"$work/genes.fasta"
"$1/bin/makelsearchdb" --in "$work/genes.fasta" --out "$work/resfinder" --dbtype nucl >/dev/null

python3 - "$work/genes.fasta" "$work/contigs.fasta" <<'EOF'
import random, sys
genes = []
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith('>'):
        genes.append('')
    elif genes:
        genes[-1] += line.upper()
comp = {'A': 'T', 'C': 'G', 'G': 'C', 'T': 'A'}
genes = [''.join(c if c in comp else 'A' for c in g) for g in genes if 100 <= len(g) <= 4000]
rng = random.Random(2026)
with open(sys.argv[2], 'w') as out:
    for i in range(1058):
        s = [rng.choice('ACGT') for _ in range(5000)]
        if i % 4 == 0:
            g = rng.choice(genes)
            if i % 8 == 4:
                g = ''.join(comp[c] for c in reversed(g))
            at = rng.randrange(5000 - len(g) + 1)
            s[at:at + len(g)] = g
        s = ''.join(s)
        out.write('>contig_%d length=5000\n' % (i + 1))
        for k in range(0, len(s), 80):
            out.write(s[k:k + 80] + '\n')
EOF

printf '%-28s %7s %8s %8s %8s %8s %9s %8s %7s %9s\n' build threads wall_s user_s sys_s cpu_s peak_MiB kfaults lines \
  identical
first=
for round in $(seq "$rounds"); do
  for build in "$@"; do
    for t in $threads; do
      out="$work/report.$$.tsv"
      /usr/bin/time -f '%e %U %S %M %R' -o "$work/time.txt" "$build/bin/lsearchn" --query "$work/contigs.fasta" \
        --db "$work/resfinder" --outfmt 6 --num_threads "$t" --out "$out"
      read -r wall user_s sys_s rss_kb faults <"$work/time.txt"
      lines=$(wc -l <"$out")
      same=yes
      if [ -z "$first" ]; then
        first="$work/first.tsv"
        mv "$out" "$first"
      else
        cmp -s "$first" "$out" || same=NO
        rm -f "$out"
      fi
      awk -v b="$build" -v t="$t" -v w="$wall" -v u="$user_s" -v y="$sys_s" -v m="$rss_kb" -v f="$faults" -v l="$lines" \
        -v s="$same" 'BEGIN { printf "%-28s %7d %8.2f %8.2f %8.2f %8.2f %9.1f %8.1f %7d %9s\n", b, t, w, u, y, u + y, m / 1024, f / 1000, l, s }'
    done
  done
done
