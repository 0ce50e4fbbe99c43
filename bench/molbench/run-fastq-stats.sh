#!/usr/bin/env bash
# One-pass FASTQ commands of molbench over one million reads (the demo read pair repeated ten
# times, plain and gzip), one thread and four, with zcat of the same file as the decompression
# floor; the mean quality of stats, fx2tab -q and watch goes through a 256-entry table and a
# second thread decompresses ahead of the parser. Best of 3 wall times.
# Usage: run-fastq-stats.sh [molbench] [baseline molbench]   (machine note: report its load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${1:-$here/build/bin/molbench}"
base="${2:-}"
demo=/usr/share/unicycler-data/sample_data
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
for i in $(seq 1 10); do
  zcat "$demo/short_reads_1.fastq.gz" "$demo/short_reads_2.fastq.gz" | awk -v c="$i" 'NR % 4 == 1 { sub(/^@/, "@c" c "_") } 1'
done > "$work/1M.fq"
gzip -k -1 "$work/1M.fq"
echo "zcat 1M.fq.gz: $(best zcat "$work/1M.fq.gz") s"
printf '| command | input | threads | after s |%s\n| --- | --- | --- | --- |%s\n' "${base:+ before s |}" "${base:+ --- |}"
for c in "stats -a" "fx2tab -n -q" "watch -f MeanQual -O $work/h.png"; do
  for f in 1M.fq 1M.fq.gz; do
    for j in 1 4; do
      # shellcheck disable=SC2086
      after=$(best "$bin" -j "$j" $c "$work/$f")
      # shellcheck disable=SC2086
      before=${base:+$(best "$base" -j "$j" $c "$work/$f")}
      printf '| %s | %s | %s | %s |%s\n' "${c%% -O*}" "$f" "$j" "$after" "${before:+ $before |}"
    done
  done
done
