#!/usr/bin/env bash
# Makes the fixtures of the group's tools that Debian packages (samtools, featureCounts from
# subread) by running them once on read pairs cut from the demo reference (Debian's
# unicycler-data): the pairs are placed where they were cut, so no aligner is needed.
#   make_fixtures.sh
# Writes samtools/<sample>.stats and samtools/<sample>.flagstat for two samples (pairs with a few
# unplaced mates, duplicates and zero mapping qualities), and featurecounts/counts.txt.summary (both
# samples' pairs counted over genes laid on the reference).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ref=/usr/share/unicycler-data/sample_data/reference.fasta
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/samtools" "$here/featurecounts"
python3 - "$ref" "$work" <<'PY'
import sys
ref, work = sys.argv[1], sys.argv[2]
name, seq = None, []
for line in open(ref):
    if line.startswith(">"):
        if name: break
        name = line[1:].split()[0]
    else:
        seq.append(line.strip())
seq = "".join(seq)[:40000]
comp = str.maketrans("ACGTN", "TGCAN")
rc = lambda s: s.translate(comp)[::-1]
for sample, pairs, step in (("sampleA", 150, 211), ("sampleB", 90, 397)):
    with open(f"{work}/{sample}.sam", "w") as out:
        out.write(f"@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:{name}\tLN:{len(seq)}\n")
        for i in range(pairs):
            p1 = (i * step) % (len(seq) - 400)
            p2 = p1 + 200
            r1, r2 = seq[p1:p1 + 100], seq[p2:p2 + 100]
            q = "I" * 100
            mq = 0 if i % 10 == 3 else 60
            dup = 1024 if i % 25 == 7 else 0
            qn = f"{sample}_{i}"
            if i % 15 == 5:  # the second mate left unplaced
                out.write(f"{qn}\t{73 | dup}\t{name}\t{p1 + 1}\t{mq}\t100M\t=\t{p1 + 1}\t0\t{r1}\t{q}\n")
                out.write(f"{qn}\t{133 | dup}\t{name}\t{p1 + 1}\t0\t*\t=\t{p1 + 1}\t0\t{rc(r2)}\t{q}\n")
                continue
            out.write(f"{qn}\t{99 | dup}\t{name}\t{p1 + 1}\t{mq}\t100M\t=\t{p2 + 1}\t300\t{r1}\t{q}\n")
            out.write(f"{qn}\t{147 | dup}\t{name}\t{p2 + 1}\t{mq}\t100M\t=\t{p1 + 1}\t-300\t{r2}\t{q}\n")
with open(f"{work}/genes.saf", "w") as out:
    out.write("GeneID\tChr\tStart\tEnd\tStrand\n")
    for g in range(8):
        out.write(f"gene{g}\t{name}\t{g * 4000 + 1}\t{g * 4000 + 2500}\t+\n")
PY
for s in sampleA sampleB; do
  samtools sort -o "$work/$s.bam" "$work/$s.sam" 2>/dev/null
  samtools stats "$work/$s.bam" | sed "s|$work/||g" >"$here/samtools/$s.stats"
  samtools flagstat "$work/$s.bam" >"$here/samtools/$s.flagstat"
done
(cd "$work" && featureCounts -p -a genes.saf -F SAF -o counts.txt sampleA.bam sampleB.bam >/dev/null 2>&1)
cp "$work/counts.txt.summary" "$here/featurecounts/counts.txt.summary"
# The trimmer's summary (Debian's sickle) on the read pairs of Debian's seqprep examples, with a
# strict window so that some records are kept and most discarded; its input paths shortened.
ex=/usr/share/doc/seqprep/examples/SimTest
mkdir -p "$here/sickle/pairs"
sickle pe -f "$ex/simSeq10k_1.fq.gz" -r "$ex/simSeq10k_2.fq.gz" -t sanger -q 25 -l 90 \
  -o "$work/s1.fq" -p "$work/s2.fq" -s "$work/single.fq" | sed "s|$ex/||g" >"$here/sickle/pairs/sickle.log"
