#!/usr/bin/env bash
# Makes the fixtures of the modules for our own tools by running the real programs on the demo
# reads (Debian's unicycler-data), with the command lines the engine's QC stages use:
#   make_fixtures.sh BUILD_BIN_FOLDER
# Writes readlens_raw/ (two data texts), readlens_clean/ (two zipped report folders),
# readscrub/demo_readscrub.json, taxsorter/demo_taxsorter.report (the pair, every read classified),
# taxsorter/long_reads_taxsorter.report (the long reads, some unclassified) and asmqual/report.tsv
# (the demo reference as the assembly) and annotwell/reference.txt (its annotation summary, with no
# rRNA search and no protein profile search, whose databases are not built here) beside this script.
set -euo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
reads=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$bin:$PATH"
mkdir -p readlens_raw readscrub taxsorter readlens_clean
readlens --outdir readlens_raw --threads 2 "$reads/short_reads_1.fastq.gz" "$reads/short_reads_2.fastq.gz" >/dev/null 2>&1
readscrub --in1 "$reads/short_reads_1.fastq.gz" --out1 readscrub/clean_R1.fastq.gz \
  --json readscrub/demo_readscrub.json --html readscrub/readscrub.html --thread 2 --length_required 50 \
  --qualified_quality_phred 20 --unqualified_percent_limit 40 --dedup --dup_calc_accuracy 4 \
  --cut_front --cut_tail --cut_window_size 4 --cut_mean_quality 20 \
  --in2 "$reads/short_reads_2.fastq.gz" --out2 readscrub/clean_R2.fastq.gz --detect_adapter_for_pe --correction \
  >/dev/null 2>&1
taxsorter-demodb tsdb >/dev/null
taxsorter --db tsdb --output taxsorter/demo_taxsorter.out --report taxsorter/demo_taxsorter.report --threads 2 \
  --use-names --paired "$reads/short_reads_1.fastq.gz" "$reads/short_reads_2.fastq.gz" >/dev/null 2>&1
taxsorter --db tsdb --output taxsorter/long_reads.out --report taxsorter/long_reads_taxsorter.report --threads 2 \
  --use-names "$reads/long_reads_low_depth.fastq.gz" >/dev/null 2>&1
asmqual "$reads/reference.fasta" -o asmqual --threads 2 >/dev/null 2>&1
annotwell --outdir annotwell --prefix reference --locustag ARG --cpus 2 --norrna --fast "$reads/reference.fasta" \
  >/dev/null 2>&1
readlens --outdir readlens_clean --threads 2 readscrub/clean_R1.fastq.gz readscrub/clean_R2.fastq.gz >/dev/null 2>&1
rm -rf "$here/readlens_raw" "$here/readlens_clean" "$here/readscrub" "$here/taxsorter" "$here/asmqual" "$here/annotwell"
mkdir -p "$here/readlens_raw" "$here/readlens_clean" "$here/readscrub" "$here/taxsorter" "$here/asmqual" "$here/annotwell"
for s in short_reads_1 short_reads_2; do
  mkdir -p "$here/readlens_raw/${s}_readlens"
  cp "readlens_raw/${s}_readlens/readlens_data.txt" "$here/readlens_raw/${s}_readlens/"
done
cp readlens_clean/clean_R1_readlens.zip readlens_clean/clean_R2_readlens.zip "$here/readlens_clean/"
cp readscrub/demo_readscrub.json "$here/readscrub/"
cp taxsorter/demo_taxsorter.report taxsorter/long_reads_taxsorter.report "$here/taxsorter/"
cp asmqual/report.tsv "$here/asmqual/"
cp annotwell/reference.txt "$here/annotwell/"
