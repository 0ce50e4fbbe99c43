#!/bin/sh
# hash.tsd mapped against copied (bench_taxsorter's BM_FirstLookup, BM_ClassificationRun and
# BM_ClassifyLoaded) on the bundle's classifier database, made first in DB when it holds none,
# the way scripts/make-bundle makes it (with the build's taxsorter-build).
# Usage: bench/taxsorter/table-load.sh [build folder] [DB folder]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
db=${2:-"${TMPDIR:-/tmp}/taxsorter-bundle-db"}
"$here/bench/taxsorter/bundle-db.sh" "$db" "$build/bin"
echo "table: $db/hash.tsd $(stat -c %s "$db/hash.tsd") bytes; load $(cut -d' ' -f1 /proc/loadavg)"
TAXSORTER_BENCH_DB=$db "$build/bench/bench_taxsorter" \
  --benchmark_filter='FirstLookup|ClassificationRun|ClassifyLoaded' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
