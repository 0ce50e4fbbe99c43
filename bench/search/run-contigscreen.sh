#!/bin/sh
# Whole contigscreen runs with the ResFinder genes as screening database, on two genomes:
#   reference  the demo sample's reference (/usr/share/unicycler-data/sample_data/reference.fasta)
#   sim5mb     one simulated 5 Mb chromosome (seeded, 50 % GC) carrying 40 ResFinder genes,
#              half of them reverse-complemented, some with point changes or cut short
# each at 1, 2, 3 and 8 threads (or the counts given in THREADS). Prints: genome, threads,
# wall seconds, CPU seconds (user + system), peak resident memory (MiB), table rows, and
# whether the table is byte-identical to the one-thread table of the same genome.
# Usage: bench/search/run-contigscreen.sh [build folder]   (default: build)
set -eu
build=${1:-build}
prog="$build/bin/contigscreen"
if [ ! -x "$prog" ]; then
  echo "missing $prog: build the contigscreen program first" >&2
  exit 1
fi
threads=${THREADS:-"1 2 3 8"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The screening database: every ResFinder gene file, in name order.
mkdir -p "$work/db/resfinder"
for f in $(ls /usr/share/resfinder/db/*.fsa | sort); do
  cat "$f"
  echo
done | grep -v '^$' >"$work/db/resfinder/sequences"
"$prog" --setupdb --datadir "$work/db" >/dev/null

cp /usr/share/unicycler-data/sample_data/reference.fasta "$work/reference.fasta"
python3 - "$work/db/resfinder/sequences" "$work/sim5mb.fasta" <<'EOF'
import random, sys
genes, name = [], None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith('>'):
        genes.append([line[1:].split()[0], ''])
    elif genes:
        genes[-1][1] += line.upper()
rng = random.Random(2026)
comp = {'A': 'T', 'C': 'G', 'G': 'C', 'T': 'A'}
size, planted = 5_000_000, 40
chrom = [rng.choice('ACGT') for _ in range(size)]
slot = size // planted
for i in range(planted):
    g = rng.choice(genes)[1]
    g = ''.join(c if c in comp else 'A' for c in g)
    if i % 5 == 3:                      # a few point changes
        g = list(g)
        for _ in range(3):
            p = rng.randrange(len(g))
            g[p] = rng.choice([b for b in 'ACGT' if b != g[p]])
        g = ''.join(g)
    if i % 7 == 4:                      # cut short
        g = g[: max(100, len(g) * 2 // 3)]
    if i % 2:
        g = ''.join(comp[c] for c in reversed(g))
    at = i * slot + rng.randrange(max(1, slot - len(g)))
    chrom[at:at + len(g)] = g
with open(sys.argv[2], 'w') as out:
    out.write('>sim_chromosome simulated 5 Mb genome with planted ResFinder genes\n')
    s = ''.join(chrom)
    for i in range(0, len(s), 80):
        out.write(s[i:i + 80] + '\n')
EOF

printf '%-10s %8s %10s %10s %12s %6s %10s\n' genome threads wall_s cpu_s peak_MiB rows identical
for genome in reference sim5mb; do
  for t in $threads; do
    /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" \
      "$prog" "$work/$genome.fasta" --db resfinder --datadir "$work/db" --threads "$t" >"$work/$genome.$t.tsv"
    read -r wall rss_kb user_s sys_s <"$work/time.txt"
    rows=$(($(wc -l <"$work/$genome.$t.tsv") - 1))
    first=$(echo "$threads" | awk '{ print $1 }')
    same=yes
    cmp -s "$work/$genome.$first.tsv" "$work/$genome.$t.tsv" || same=NO
    awk -v g="$genome" -v t="$t" -v w="$wall" -v m="$rss_kb" -v r="$rows" -v s="$same" \
      -v c="$user_s" -v y="$sys_s" \
      'BEGIN { printf "%-10s %8d %10.2f %10.2f %12.1f %6d %10s\n", g, t, w, c + y, m / 1024, r, s }'
  done
done
