#!/usr/bin/env bash
# Makes the cDNA classifier's statistics fixture by running the tool (Debian's python3-pychopper,
# with python3-edlib for its edit-distance backend) once on reads cut from the demo reference
# (Debian's unicycler-data): 40 reads framed by the kit's two primers, half of them reversed, and
# 10 bare ones. The tool prints the share of reads with two primers, which the module's column
# must give again.
#   make_fixtures.sh
# Writes real/cdna_stats.tsv and real/summary.txt (the tool's printed shares).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ref=/usr/share/unicycler-data/sample_data/reference.fasta
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$ref" "$work/reads.fq" <<'PY'
import random, sys
random.seed(7)
ref = "".join(l.strip() for i, l in enumerate(open(sys.argv[1])) if not l.startswith(">") and i < 3000)
rc = lambda s: s.translate(str.maketrans("ACGT", "TGCA"))[::-1]
ssp, vnp = "TTTCTGTTGGTGCTGATATTGCTGGG", "ACTTGCCTGTCGCTCTATCTTCTTTTTTTTT"
with open(sys.argv[2], "w") as out:
    n = 0
    def write(s):
        global n
        n += 1
        out.write(f"@r{n}\n{s}\n+\n{'I' * len(s)}\n")
    for i in range(40):
        p = random.randrange(0, len(ref) - 600)
        r = ssp + ref[p:p + 300 + i * 5] + rc(vnp)
        write(r if i % 2 == 0 else rc(r))
    for i in range(10):
        p = random.randrange(0, len(ref) - 600)
        write(ref[p:p + 400])
PY
mkdir -p "$here/real"
(cd "$work" && pychopper -m edlib -k PCS109 -t 1 -Q 0 -q 3 -S stats.tsv -r report.pdf reads.fq out.fq > log.txt 2>&1)
cp "$work/stats.tsv" "$here/real/cdna_stats.tsv"
grep -E "^(Reads with two primers|Rescued reads|Unusable reads):" "$work/log.txt" > "$here/real/summary.txt"
