#!/usr/bin/env bash
# Wall time (best of 5) and peak memory of `subseq --bed` with 20,000 regions of 50 to 2,000 bases
# through the FASTA index of a ~39 MB FASTA: the four Klebsiella genomes of kleborate-examples, the
# two E. coli references of ragout-examples and Klebsiella contigs of kaptive-example, the index
# made beforehand. Optionally a second molbench (an earlier build) is timed on the same inputs and
# its output compared byte for byte.
# Usage: run-subseq-bed.sh [molbench] [earlier molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-${MOLBENCH:-$here/build/bin/molbench}}"
earlier="${2:-}"
data="$here/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in "$data"/kleborate-examples/usr/share/doc/kleborate/examples/data/*.fna.xz; do xz -dc "$f"; done > "$work/genomes.fa"
for f in "$data"/ragout/usr/share/doc/ragout/examples/E.Coli/references/*.fasta.gz; do zcat "$f"; done >> "$work/genomes.fa"
for f in "$data"/kaptive/usr/share/doc/kaptive/examples/*.fasta.gz; do zcat "$f"; done > "$work/contigs.fa"
python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
size = 0
with open(f"{work}/genomes.fa") as f:
    size = sum(len(line) for line in f)
# Whole contig records up to ~39 MB in all.
with open(f"{work}/big.fa", "w") as out, open(f"{work}/genomes.fa") as g, open(f"{work}/contigs.fa") as c:
    out.write(g.read())
    for record in c.read().split(">")[1:]:
        if size > 39_000_000:
            break
        out.write(">" + record)
        size += len(record) + 1
records, name, length = [], None, 0
for line in open(f"{work}/big.fa"):
    if line.startswith(">"):
        if name:
            records.append((name, length))
        name, length = line[1:].split()[0], 0
    else:
        length += len(line.rstrip("\n"))
records.append((name, length))
random.seed(7)
weights = [n for _, n in records]
with open(f"{work}/regions.bed", "w") as bed:
    for i in range(20000):
        name, length = random.choices(records, weights=weights)[0]
        start = random.randrange(0, max(1, length - 2000))
        end = min(length, start + random.randint(50, 2000))
        bed.write(f"{name}\t{start}\t{end}\tr{i}\t0\t{random.choice('+-')}\n")
EOF
echo "FASTA: $(wc -c < "$work/big.fa") bytes, $(grep -c '>' "$work/big.fa") records; 20,000 regions"
measure() {  # label, molbench: the best wall time and the largest peak of five runs
  local label=$1 m=$2 best=999 peak=0 t k
  rm -f "$work/big.fa.molbench.fai"
  "$m" --quiet subseq --bed "$work/regions.bed" "$work/big.fa" > "$work/$label.out"  # makes the index
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$m" --quiet subseq --bed "$work/regions.bed" "$work/big.fa" > /dev/null
    read -r t k < "$work/time"
    best=$(echo "if ($t < $best) $t else $best" | bc)
    peak=$(( k > peak ? k : peak ))
  done
  echo "$label: $best s, peak $(echo "scale=1; $peak / 1024" | bc) MiB"
}
measure now "$bin"
if [ -n "$earlier" ]; then
  measure earlier "$earlier"
  cmp "$work/now.out" "$work/earlier.out" && echo "outputs identical"
fi
