#!/bin/sh
# Whole runs of the search front ends, one benchmark per process so that the peak memory
# belongs to that run: lsearchn (~5 Mb of contigs against the ResFinder genes) and lsearchp
# (5,000 proteins against 10,000), each with 1 thread and with all threads.
# Prints: run, threads, wall seconds, peak resident memory (MiB), hits found.
# Usage: bench/search/run-frontends.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bin/bench_search"
if [ ! -x "$bench" ]; then
  echo "missing $bench: configure with -DORVAN_BUILD_BENCH=ON and build bench_search" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# Inputs are generated on first use and kept for later runs.
"$bench" --benchmark_filter='^$' >/dev/null 2>&1 || true

printf '%-12s %8s %10s %12s %8s\n' run threads wall_s peak_MiB hits
for run in BM_Lsearchn/1 BM_Lsearchn/0 BM_Lsearchp/1 BM_Lsearchp/0; do
  /usr/bin/time -v -o "$work/time.txt" "$bench" --benchmark_filter="^$run/" \
    --benchmark_format=json >"$work/out.json" 2>"$work/err.txt"
  wall=$(sed -n 's/.*"real_time": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | head -n 1)
  hits=$(sed -n 's/.*"hits": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | head -n 1)
  threads=$(sed -n 's/.*"threads": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | tail -n 1)
  rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$work/time.txt")
  awk -v r="${run%/*}" -v t="$threads" -v w="$wall" -v m="$rss_kb" -v h="$hits" \
    'BEGIN { printf "%-12s %8.0f %10.2f %12.1f %8.0f\n", r, t, w, m / 1024, h }'
done
