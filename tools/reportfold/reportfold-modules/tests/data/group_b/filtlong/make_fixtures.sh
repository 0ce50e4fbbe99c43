#!/usr/bin/env bash
# Makes the long-read filter's logs beside this script by running the real program (Debian's
# filtlong) on the demo long reads (Debian's unicycler-data):
#   high_depth.log: a target the reads reach (a "keeping" line);
#   low_depth.log: a target beyond the reads (no "keeping" line).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
reads=/usr/share/unicycler-data/sample_data
filtlong --target_bases 1000000 --min_length 1000 "$reads/long_reads_high_depth.fastq.gz" 2>"$here/high_depth.log" >/dev/null
filtlong --target_bases 500000 "$reads/long_reads_low_depth.fastq.gz" 2>"$here/low_depth.log" >/dev/null
