#!/usr/bin/env bash
# Makes the fixtures of the group's tools that Debian packages by running them once on small data.
#   make_fixtures.sh
# The adapter trimmer (Debian's adapterremoval) on the first 2,000 simulated read pairs of
# seqprep-data, whose reads carry the sequencing adapters: adapterremoval/single/run.settings
# (read 1 alone), adapterremoval/paired/run.settings (the pairs) and
# adapterremoval/collapsed/run.settings (the pairs, overlapping ones collapsed). Each settings file
# is named after its folder by the module.
# The read trimmer (Debian's trimmomatic) on the same reads, single-end and paired-end: its run logs
# trimmomatic/single.trimmomatic.log and trimmomatic/paired.trimmomatic.log. The adapter trimmer
# (Debian's skewer) on the pairs: skewer/pairs/sk-trimmed.log.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sim=/usr/share/doc/seqprep/examples/SimTest
[ -d "$sim" ] || sim="$here/../../../../../../data/seqprep/usr/share/doc/seqprep/examples/SimTest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gzip -dc "$sim/simSeq10k_1.fq.gz" | sed -n 1,8000p >"$work/r1.fq"
gzip -dc "$sim/simSeq10k_2.fq.gz" | sed -n 1,8000p >"$work/r2.fq"
cd "$work"
AdapterRemoval --file1 r1.fq --basename single --trimqualities --minlength 30 --seed 1 2>/dev/null
AdapterRemoval --file1 r1.fq --file2 r2.fq --basename paired --trimqualities --minlength 30 --seed 1 2>/dev/null
AdapterRemoval --file1 r1.fq --file2 r2.fq --basename collapsed --collapse --trimqualities --minlength 30 \
  --seed 1 2>/dev/null
for kind in single paired collapsed; do
  mkdir -p "$here/adapterremoval/$kind"
  cp "$kind.settings" "$here/adapterremoval/$kind/run.settings"
done
TrimmomaticSE -threads 1 r1.fq r1.trimmed.fq SLIDINGWINDOW:4:20 MINLEN:60 2>"$here/trimmomatic/single.trimmomatic.log"
TrimmomaticPE -threads 1 r1.fq r2.fq p1.fq u1.fq p2.fq u2.fq SLIDINGWINDOW:4:20 MINLEN:60 \
  2>"$here/trimmomatic/paired.trimmomatic.log"
skewer -x AGATCGGAAGAGCACACGTCTGAACTCCAGTCAC -y AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT -l 30 -o sk r1.fq r2.fq >/dev/null 2>&1
mkdir -p "$here/skewer/pairs"
cp sk-trimmed.log "$here/skewer/pairs/sk-trimmed.log"
