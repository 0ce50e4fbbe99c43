#!/usr/bin/env bash
# Prints the FASTQ reader's gzip throughput next to zcat's on the same file and machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
file=/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz
bench="${BENCH:-$here/build/bench/bench_base}"
bytes=$(zcat "$file" | wc -c)
start=$(date +%s.%N); for _ in 1 2 3 4 5; do zcat "$file" > /dev/null; done; end=$(date +%s.%N)
echo "zcat: $(echo "scale=1; 5 * $bytes / ($end - $start) / 1000000" | bc) MB/s of decompressed text"
"$bench" --benchmark_filter='FastqReaderGzip|GzipDecompressOnly' --benchmark_min_time=1
