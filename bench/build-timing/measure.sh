#!/usr/bin/env bash
# Times the test command (scripts/test) of one commit on a few cores, twice:
#   cold: a fresh clone and an empty compiler cache, so every translation unit is compiled;
#   warm: a second clone in another folder, with the cache the cold run filled.
# Usage: bench/build-timing/measure.sh [commit] [out-folder]
#   commit      what to measure (default: HEAD of this tree)
#   out-folder  clones, cache and logs (default: ${TMPDIR:-/tmp}/orvan-build-timing-<commit>)
# Environment: ORVAN_TIMING_CORES (default 0,1), ORVAN_TIMING_JOBS (default 2),
#   ORVAN_TIMING_PASSES (default "cold warm"), ORVAN_TIMING_HALVES (default "release sanitize": one
#   half alone, so that two runs on two pairs of cores measure the halves side by side),
#   ORVAN_FUZZ_SECONDS (passed through; the test command fuzzes 10 s a wing when it is unset).
# Prints a markdown table: wall and CPU (user+sys) time and cache hits of each half of the test
# command (release, sanitize), then per build folder the wall span and summed step time (from
# ninja's log), the stage times the test command prints and ctest's closing lines.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
commit="$(git -C "$root" rev-parse "${1:-HEAD}")"
out="${2:-${TMPDIR:-/tmp}/orvan-build-timing-${commit:0:10}}"
cores="${ORVAN_TIMING_CORES:-0,1}"
jobs="${ORVAN_TIMING_JOBS:-2}"
passes="${ORVAN_TIMING_PASSES:-cold warm}"
halves="${ORVAN_TIMING_HALVES:-release sanitize}"

rm -rf "$out"
mkdir -p "$out/bin"
# The cache is the run's own: the cold pass starts empty and fills it for the warm pass.
export CCACHE_DIR="$out/ccache"
# The tree's own cache settings are what is measured, not the caller's.
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_SLOPPINESS CCACHE_DISABLE CCACHE_RECACHE CCACHE_DEPEND
# Keep every build to the chosen number of jobs, also the ones that call ninja directly.
ninja_bin="$(command -v ninja)"
printf '#!/bin/sh\nexec %s -j%s "$@"\n' "$ninja_bin" "$jobs" > "$out/bin/ninja"
chmod +x "$out/bin/ninja"
export PATH="$out/bin:$PATH" CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

# Summed step time and wall span (first start to last end) of a ninja log, in seconds.
ninja_figures() {
  [ -f "$1" ] || { echo "- | -"; return; }
  awk 'NR > 1 { s += ($2 - $1); if (min == "" || $1 < min) min = $1; if ($2 > max) max = $2 }
       END { printf "%.0f | %.0f\n", (max - min) / 1000, s / 1000 }' "$1"
}

echo "| pass | command | wall s | CPU s (user+sys) | exit | cache hits |"
echo "| --- | --- | --- | --- | --- | --- |"
for pass in $passes; do
  tree="$out/$pass"
  git clone -q --no-hardlinks "$root" "$tree"
  git -C "$tree" checkout -q "$commit"
  # Each half of the test command on its own, so that a failing release suite does not hide
  # the sanitizer pass's figures; together they are the whole command.
  for half in $halves; do
    ccache -z > /dev/null
    status=0
    # The release half as the whole command runs it: the tests the sanitizer pass covers run there.
    /usr/bin/time -f "%e %U %S" -o "$out/$pass-$half.time" env ORVAN_RELEASE_COVERED_TESTS=OFF \
      taskset -c "$cores" "$tree/scripts/test" "$half" \
      > "$out/$pass-$half.log" 2>&1 || status=$?
    read -r wall user sys < <(tail -n 1 "$out/$pass-$half.time")
    cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')"
    hits="$(ccache -s | awk '/^ *Hits:/ { print $2 "/" $4; exit }')"
    printf '| %s | scripts/test %s | %.0f | %s | %s | %s |\n' "$pass" "$half" "$wall" "$cpu" "$status" "$hits"
  done
  for log in "$tree"/build*/.ninja_log "$tree"/build*/*/.ninja_log; do
    [ -f "$log" ] || continue
    stage="${log#"$tree"/}"
    printf '| %s | ninja %s: wall span, summed steps | %s | | |\n' "$pass" "${stage%/.ninja_log}" "$(ninja_figures "$log")"
  done
  grep -hE '^== |Total Test time|tests passed|tests failed' "$out/$pass"-*.log | while read -r line; do
    printf '| %s | %s | | | | |\n' "$pass" "$line"
  done
done
