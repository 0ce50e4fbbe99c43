#!/bin/sh
# Makes this folder's count files with the real counter (Debian package python3-htseq) on reads cut
# from the demo reference (Debian's unicycler-data) and placed where they were cut, so no aligner
# is needed: some reads on genes, some between genes, some where two genes overlap, some of low
# mapping quality, some unplaced and some placed twice.
# Run from the repository root: sh tools/reportfold/reportfold-modules/tests/data/group_c/htseq/make_fixture.sh
set -eu
here=tools/reportfold/reportfold-modules/tests/data/group_c/htseq
ref=/usr/share/unicycler-data/sample_data/reference.fasta
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$ref" "$tmp" <<'PY'
import sys
ref, tmp = sys.argv[1], sys.argv[2]
name, seq = None, []
for line in open(ref):
    if line.startswith(">"):
        if name: break
        name = line[1:].split()[0]
    else:
        seq.append(line.strip())
seq = "".join(seq)[:20000]
with open(f"{tmp}/genes.gtf", "w") as out:
    # Five genes; gene3 and gene4 overlap over 9001-9500.
    for g, (start, end) in enumerate([(1, 2000), (3001, 5000), (6001, 7000), (8001, 9500), (9001, 11000)]):
        out.write(f'{name}\tdemo\texon\t{start}\t{end}\t.\t+\t.\tgene_id "gene{g}"; transcript_id "t{g}";\n')
for sample, reads, step in (("sampleA", 120, 97), ("sampleB", 80, 151)):
    with open(f"{tmp}/{sample}.sam", "w") as out:
        out.write(f"@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:{name}\tLN:{len(seq)}\n")
        for i in range(reads):
            p = (i * step) % (len(seq) - 100)
            r, q = seq[p:p + 100], "I" * 100
            qn = f"{sample}_{i}"
            if i % 17 == 4:  # unplaced
                out.write(f"{qn}\t4\t*\t0\t0\t*\t*\t0\t0\t{r}\t{q}\n")
            elif i % 13 == 6:  # placed twice
                for hit, flag in ((p, 0), ((p + 5000) % (len(seq) - 100), 256)):
                    out.write(f"{qn}\t{flag}\t{name}\t{hit + 1}\t1\t100M\t*\t0\t0\t{r}\t{q}\tNH:i:2\n")
            else:
                mq = 3 if i % 11 == 2 else 60
                out.write(f"{qn}\t0\t{name}\t{p + 1}\t{mq}\t100M\t*\t0\t0\t{r}\t{q}\tNH:i:1\n")
PY
for s in sampleA sampleB; do
  mkdir -p "$here/$s"
  htseq-count -s no -a 10 "$tmp/$s.sam" "$tmp/genes.gtf" > "$here/$s/$s.counts.txt" 2>/dev/null
done
