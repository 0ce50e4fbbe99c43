#!/usr/bin/env bash
# Makes the fixtures of the outside tools that Debian packages (nanostat, porechop) by running them
# once on the demo long reads (Debian's unicycler-data); the other tools' fixtures beside this
# script are written by hand from their output formats.
#   make_fixtures.sh
# Writes nanostat/low/long_reads_low_NanoStats.txt (the older text form),
# nanostat/high/long_reads_high_NanoStats.txt (the tab-separated form) and
# porechop/demo/porechop.log (the trimmer's log: the demo reads hold no adapter, so it gives no count).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
reads=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/nanostat/low" "$here/nanostat/high" "$here/porechop/demo"
NanoStat --fastq "$reads/long_reads_low_depth.fastq.gz" -t 2 -n "$work/low.txt" >/dev/null 2>&1
cp "$work/low.txt" "$here/nanostat/low/long_reads_low_NanoStats.txt"
NanoStat --fastq "$reads/long_reads_high_depth.fastq.gz" -t 2 --tsv >"$here/nanostat/high/long_reads_high_NanoStats.txt" 2>/dev/null
porechop -i "$reads/long_reads_low_depth.fastq.gz" -o "$work/trimmed.fastq.gz" -t 2 >"$here/porechop/demo/porechop.log" 2>&1
