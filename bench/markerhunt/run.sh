#!/usr/bin/env bash
# Times whole markerhunt runs on the contig road: a simulated 5 Mb assembly (ten 500 kb contigs)
# carrying eight genes of the small marker database kept with markerhunt's tests, searched on
# one thread and on every core, with the prefilter and without it. Usage:
# bench/markerhunt/run.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:?usage: run.sh BUILD_DIR}"
bin="$build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
MARKERHUNT_RELEASE_BASE="file://$here/tools/markerhunt/tests/data/db/" \
  "$bin/markerhunt" --update --database "$work/db" > /dev/null 2>&1
python3 - "$here/tools/markerhunt/tests/data/db/AMR_CDS.fa" "$work/assembly.fa" <<'PY'
import random, sys
random.seed(7)
genes, name = [], None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith(">"):
        genes.append("")
    elif genes:
        genes[-1] += line
with open(sys.argv[2], "w") as f:
    for c in range(10):
        seq = [random.choice("ACGT") for _ in range(500_000)]
        if c < 8:
            g = genes[c * 2]
            pos = 20_000 + c * 40_000
            seq[pos:pos + len(g)] = g
        f.write(f">contig{c}\n" + "".join(seq) + "\n")
PY
for t in 1 "$(nproc)"; do
  for mode in prefilter none; do
    env=()
    [ "$mode" = none ] && env=(MARKERHUNT_SANS_PREFILTRE=)
    start=$(date +%s.%N)
    env "${env[@]}" "$bin/markerhunt" --nucleotide "$work/assembly.fa" --database "$work/db/latest" \
      --threads "$t" --plus > "$work/out.tsv"
    end=$(date +%s.%N)
    printf 'threads=%s  %-9s %.2f s  %s rows\n' "$t" "$mode" "$(echo "$end - $start" | bc)" \
      "$(($(wc -l < "$work/out.tsv") - 1))"
  done
done
