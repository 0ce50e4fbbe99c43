#!/usr/bin/env bash
# Makes two runs' read-quality reports of one read pair with the real programs, on the first 4000
# pairs of the demo reads (Debian's unicycler-data):
#   make_fixtures.sh BUILD_BIN_FOLDER
# T/run1_uni/raw: the reads as given; T/run1_uni/trimmed: the reads trimmed; T/run2: the reads
# trimmed again with stricter settings. Every read file is named uni_R1 or uni_R2, so each report
# of a run gives one of those two sample names; each report is a folder and its zip, as written.
set -euo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
reads=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$bin:$PATH"
mkdir -p reads/raw reads/trimmed reads/run2 T/run1_uni/raw T/run1_uni/trimmed T/run2
for r in 1 2; do
  gzip -cd "$reads/short_reads_$r.fastq.gz" | awk "NR <= 16000" | gzip -n >"reads/raw/uni_R$r.fastq.gz"
done
readscrub --in1 reads/raw/uni_R1.fastq.gz --in2 reads/raw/uni_R2.fastq.gz --out1 reads/trimmed/uni_R1.fastq.gz \
  --out2 reads/trimmed/uni_R2.fastq.gz --json trimmed.json --html trimmed.html --thread 2 --cut_front --cut_tail --length_required 50 \
  >/dev/null 2>&1
readscrub --in1 reads/raw/uni_R1.fastq.gz --in2 reads/raw/uni_R2.fastq.gz --out1 reads/run2/uni_R1.fastq.gz \
  --out2 reads/run2/uni_R2.fastq.gz --json run2.json --html run2.html --thread 2 --length_required 100 \
  --cut_tail --cut_mean_quality 30 >/dev/null 2>&1
for d in raw trimmed; do
  readlens --outdir "T/run1_uni/$d" --threads 2 "reads/$d/uni_R1.fastq.gz" "reads/$d/uni_R2.fastq.gz" >/dev/null 2>&1
done
readlens --outdir T/run2 --threads 2 reads/run2/uni_R1.fastq.gz reads/run2/uni_R2.fastq.gz >/dev/null 2>&1
rm -rf "$here/T"
for d in T/run1_uni/raw T/run1_uni/trimmed T/run2; do
  for s in uni_R1 uni_R2; do
    mkdir -p "$here/$d/${s}_readlens"
    cp "$d/${s}_readlens/readlens_data.txt" "$here/$d/${s}_readlens/"
    cp "$d/${s}_readlens.zip" "$here/$d/"
  done
done
