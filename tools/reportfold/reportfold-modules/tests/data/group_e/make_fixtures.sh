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
