#!/usr/bin/env bash
# Times whole molbench seq runs (the engine's contig filter and a read pass) over a ~5 Mb
# genome and the demo reads, plain and gzip, with zcat of the same gzip file beside them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${MOLBENCH:-$here/build/bin/molbench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=inputs.sh
source "$here/bench/molbench/inputs.sh"

# shellcheck source=best-time.sh
source "$here/bench/molbench/best-time.sh"
for f in genome.fa genome.fa.gz reads.fq reads.fq.gz; do
  mb=$(echo "scale=1; $(zcat -f "$work/$f" | wc -c) / 1000000" | bc)
  t=$(best "$bin" seq -m 500 "$work/$f")
  echo "seq -m 500 $f ($mb MB text): $t s, $(echo "scale=1; $mb / $t" | bc) MB/s"
  case $f in *.gz)
    z=$(best zcat "$work/$f")
    echo "  zcat $f: $z s, $(echo "scale=1; $mb / $z" | bc) MB/s";;
  esac
done
