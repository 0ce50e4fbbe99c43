#!/usr/bin/env bash
# Times whole seqtyper runs: a simulated 5 Mb genome carrying one allele of each of the seven
# Klebsiella loci, typed against every scheme built from the unpacked typing data, on one
# thread and on every core. Usage: bench/seqtyper/run.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:?usage: run.sh BUILD_DIR}"
bin="$build/bin"
data="$here/data/kleborate/usr/lib/python3/dist-packages/kleborate/data"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/tools/seqtyper/scripts/make_schemes.py" "$data" "$work/db" "$bin/makelsearchdb" >/dev/null
python3 - "$data" "$work/genome.fa" <<'PY'
import random, sys
data, out = sys.argv[1], sys.argv[2]
random.seed(11)
alleles, name = {}, None
for line in open(data + "/Klebsiella_pneumoniae.fasta"):
    line = line.strip()
    if line.startswith(">"):
        name = line[1:].split()[0]; alleles[name] = []
    elif name:
        alleles[name].append(line)
rows = [l.rstrip("\n").split("\t") for l in open(data + "/kpneumoniae.txt")]
header, row = rows[0], rows[3]
genes = ["".join(alleles[f"{header[i]}_{row[i]}"]) for i in range(1, 8)]
with open(out, "w") as f:
    for c in range(10):  # ten contigs of 500 kb
        seq = [random.choice("ACGT") for _ in range(500_000)]
        if c < 7:
            pos = 1000 + c * 50_000
            seq[pos:pos + len(genes[c])] = genes[c]
        f.write(f">contig{c}\n" + "".join(seq) + "\n")
PY
for t in 1 "$(nproc)"; do
  start=$(date +%s.%N)
  "$bin/seqtyper" -q --lsearch-lib --datadir "$work/db/pubmlst" --lsearchdb "$work/db/lsearch/mlst.fa" \
    --threads "$t" --full "$work/genome.fa" > "$work/out.tsv"
  end=$(date +%s.%N)
  printf 'threads=%s  %.2f s  %s\n' "$t" "$(echo "$end - $start" | bc)" "$(tail -n 1 "$work/out.tsv" | cut -f2-5)"
done
