#!/bin/sh
# Whole runs of the search front ends, one benchmark per process so that the peak memory
# belongs to that run: lsearchn (~5 Mb of contigs against the ResFinder genes) at 1 thread
# and at all threads (or at the counts given in THREADS, e.g. THREADS="1 2 4"), and lsearchp
# (5,000 proteins against 10,000) at 1 thread and at all threads (LSEARCHP=no leaves it out:
# it takes minutes). ROUNDS=n runs every lsearchn count n times, interleaved, and keeps each
# count's fastest run (a shared machine's noise only ever adds time). The one-thread lsearchn runs
# are made on every core in turn (taskset), so that the speed-ups compare with the fastest core:
# a virtual machine's cores can differ in speed by half, and an unpinned one-thread run lands on
# any of them.
# Prints: run, threads, wall seconds, CPU seconds (user + system), peak resident memory (MiB),
# page faults (minor, thousands), hits found, and for lsearchn whether the report is
# byte-identical to the one-thread report; then the lsearchn speed-up of each thread count over
# one thread, beside the most any program could get on this machine at that count: the same
# compute loop (no memory) run as that many processes at once, against one of them alone on the
# fastest core (on a shared virtual machine, cores run slower when their neighbours are busy).
# Usage: bench/search/run-frontends.sh [build folder]   (default: build)
set -eu
build=${1:-build}
bench="$build/bench/bench_search"
if [ ! -x "$bench" ]; then
  echo "missing $bench: configure with -DORVAN_BUILD_BENCH=ON and build bench_search" >&2
  exit 1
fi
threads=${THREADS:-"1 0"}
rounds=${ROUNDS:-1}
dir=${ORVAN_BENCH_DIR:-/tmp/orvan-frontend-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# One run: benchmark name and argument; appends a result line to $work/rows.
run() {
  /usr/bin/time -f '%e %U %S %M %R' -o "$work/time.txt" $pin "$bench" --benchmark_filter="^$1/$2/" \
    --benchmark_format=json >"$work/out.json" 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
  wall=$(sed -n 's/.*"real_time": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | head -n 1)
  hits=$(sed -n 's/.*"hits": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | head -n 1)
  used=$(sed -n 's/.*"threads": *\([0-9.e+-]*\).*/\1/p' "$work/out.json" | tail -n 1)
  same=-
  if [ "$1" = BM_Lsearchn ]; then
    if [ "$2" = 1 ]; then
      cp "$dir/lsearchn.tsv" "$work/one.tsv"
    elif cmp -s "$dir/lsearchn.tsv" "$work/one.tsv"; then
      same=yes
    else
      same=NO
    fi
  fi
  awk -v r="$1" -v t="$used" -v w="$wall" -v h="$hits" -v s="$same" -v f="$(cat "$work/time.txt")" '
    BEGIN { split(f, x, " "); printf "%-12s %8.0f %8.3f %8.2f %10.1f %8.1f %8.0f %10s\n", substr(r, 4), t, w, x[2] + x[3], x[4] / 1024, x[5] / 1000, h, s }' \
    >>"$work/rows"
}

# The cores this script may use, e.g. "0-3,6" expanded (where taskset is at hand).
cores() {
  taskset -cp $$ | sed 's/.*: *//' | tr ',' '\n' |
    awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; ++c) print c }'
}

# One-thread runs: on each core in turn where taskset is at hand, else where the system puts them.
pin=
one_thread_runs() {
  if command -v taskset >/dev/null 2>&1; then
    for core in $(cores); do
      pin="taskset -c $core"
      run BM_Lsearchn 1
    done
    pin=
  else
    run BM_Lsearchn 1
  fi
}

# Inputs are generated on first use and kept for later runs.
# One thread first: the other counts are compared with its report.
one_thread_runs
for round in $(seq "$rounds"); do
  [ "$round" = 1 ] || one_thread_runs
  for t in $threads; do [ "$t" = 1 ] || run BM_Lsearchn "$t"; done
done
if [ "${LSEARCHP:-yes}" != no ]; then
  run BM_Lsearchp 1
  run BM_Lsearchp 0
fi
printf '%-12s %8s %8s %8s %10s %8s %8s %10s\n' run threads wall_s cpu_s peak_MiB kfaults hits identical
# The fastest run of each lsearchn count, then lsearchp's.
awk '$1 == "Lsearchn" { if (!($2 in best) || $3 < w[$2]) { best[$2] = $0; w[$2] = $3 } if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
     END { for (i = 1; i <= n; ++i) print best[order[i]] }' "$work/rows" >"$work/best"
cat "$work/best"
grep -v '^Lsearchn' "$work/rows" || true

# Seconds of one compute loop (about half a second on a fast core), run as `$pin awk`.
spin() {
  start=$(date +%s.%N)
  $pin awk 'BEGIN { for (i = 0; i < 12000000; ++i) s += i * i; if (s < 0) print s }'
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
# The loop alone on each core in turn (the fastest kept), then as n copies at once: the
# machine's capacity at n threads, in fastest cores, is the sum of alone / together.
ceiling() {
  i=0
  while [ "$i" -lt "$1" ]; do
    spin >"$work/spin.$i" &
    i=$((i + 1))
  done
  wait
  cat "$work"/spin.* | awk -v alone="$alone" '{ s += alone / $1 } END { printf "%.2f", s }'
  rm -f "$work"/spin.*
}
alone=
if command -v taskset >/dev/null 2>&1; then
  for core in $(cores); do
    pin="taskset -c $core"
    t=$(spin)
    alone=$(awk -v a="$alone" -v t="$t" 'BEGIN { print (a == "" || t < a) ? t : a }')
  done
fi
pin=
[ -n "$alone" ] || alone=$(spin)
awk '{ if ($2 == 1 && !one) one = $3; else if (one) print $2, one / $3 }' "$work/best" | while read -r t x; do
  printf 'Lsearchn speed-up at %d threads: %.2fx (this machine at most %sx)\n' "$t" "$x" "$(ceiling "$t")"
done
