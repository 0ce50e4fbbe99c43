#!/usr/bin/env bash
# Makes the fixtures of the group's tools that Debian packages by running them once on small data.
#   make_fixtures.sh
# cutadapt (Debian's cutadapt) on the first 2,000 simulated read pairs of seqprep-data, whose
# reads carry the sequencing adapters: cutadapt/sampleA.log (single reads, text report),
# cutadapt/sampleB.log (pairs, text report) and cutadapt/sampleC.cutadapt.json (single reads, the
# JSON report). The reads are named without folders so that the reports hold no local paths.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sim=/usr/share/doc/seqprep/examples/SimTest
[ -d "$sim" ] || sim="$here/../../../../../../data/seqprep/usr/share/doc/seqprep/examples/SimTest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/cutadapt"
gzip -dc "$sim/simSeq10k_1.fq.gz" | sed -n 1,8000p >"$work/sampleA_R1.fastq"
gzip -dc "$sim/simSeq10k_2.fq.gz" | sed -n 1,8000p >"$work/sampleA_R2.fastq"
cp "$work/sampleA_R1.fastq" "$work/sampleB_R1.fastq"
cp "$work/sampleA_R2.fastq" "$work/sampleB_R2.fastq"
cp "$work/sampleA_R1.fastq" "$work/sampleC.fastq"
cd "$work"
cutadapt -j 1 -a AGATCGGAAGAGC -q 20 -m 30 -o outA.fastq sampleA_R1.fastq >"$here/cutadapt/sampleA.log"
cutadapt -j 1 -a AGATCGGAAGAGC -A AGATCGGAAGAGC -q 20 -m 30 -o outB1.fastq -p outB2.fastq \
  sampleB_R1.fastq sampleB_R2.fastq >"$here/cutadapt/sampleB.log"
cutadapt -j 1 -a AGATCGGAAGAGC -q 20 -m 30 --json sampleC.cutadapt.json -o outC.fastq \
  sampleC.fastq >/dev/null
cp sampleC.cutadapt.json "$here/cutadapt/"

ref=/usr/share/unicycler-data/sample_data/reference.fasta
python3 - "$ref" "$work" <<'PY'
import random, sys
ref, work = sys.argv[1], sys.argv[2]
seq = "".join(l.strip() for i, l in enumerate(open(ref)) if i and not l.startswith(">"))[:60000]
tx = [seq[i * 20000:i * 20000 + 1500] for i in range(3)]
with open(f"{work}/tx.fa", "w") as out:
    for i, t in enumerate(tx):
        out.write(f">tx{i}\n{t}\n")
comp = str.maketrans("ACGT", "TGCA")
rng = random.Random(7)
for sample, n in (("sampleA", 3000), ("sampleB", 1500)):
    with open(f"{work}/{sample}_1.fq", "w") as r1, open(f"{work}/{sample}_2.fq", "w") as r2:
        for k in range(n):
            t = tx[rng.choice((0, 0, 1, 2))]
            frag = rng.randint(220, 380)
            start = rng.randint(0, len(t) - frag)
            f = t[start:start + frag]
            a, b = f[:100], f[-100:].translate(comp)[::-1]
            r1.write(f"@r{k}/1\n{a}\n+\n{'I' * 100}\n")
            r2.write(f"@r{k}/2\n{b}\n+\n{'I' * 100}\n")
PY
salmon index -t tx.fa -i txidx -k 25 -p 1 >/dev/null 2>&1
for s in sampleA sampleB; do
  salmon quant -i txidx -l A -1 "${s}_1.fq" -2 "${s}_2.fq" -p 1 -o "$s" >/dev/null 2>&1
  mkdir -p "$here/salmon/$s/aux_info" "$here/salmon/$s/libParams"
  cp "$s/aux_info/meta_info.json" "$here/salmon/$s/aux_info/"
  cp "$s/lib_format_counts.json" "$here/salmon/$s/"
  cp "$s/libParams/flenDist.txt" "$here/salmon/$s/libParams/"
done

# kallisto (Debian's kallisto) on the same transcripts and reads: kallisto/sampleA.log (pairs, its
# fragment length estimated) and kallisto/sampleB.log (single reads, the length given), each the
# log that quantification writes to standard error.
mkdir -p "$here/kallisto"
kallisto index -i kidx tx.fa >/dev/null 2>&1
kallisto quant -i kidx -o kA sampleA_1.fq sampleA_2.fq 2>"$here/kallisto/sampleA.log" >/dev/null
kallisto quant -i kidx -o kB --single -l 300 -s 30 sampleB_1.fq 2>"$here/kallisto/sampleB.log" >/dev/null
