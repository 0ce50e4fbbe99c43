#!/usr/bin/env bash
# One wing's share of a build and of the suite, to check it against the budget in
# CONTRIBUTING.md ("Build speed"). Build the folder cold first (for example with
# CCACHE_DISABLE=1 and a fresh build folder), so that the log holds real compile times.
# Usage: bench/build-timing/wing-cost.sh <build folder> <wing> [--run-tests]
#   <wing>  a source folder such as tools/readscrub or libs/search
# Prints the summed compile and link time of the wing's steps (ninja's log; on a busy machine
# this overstates CPU time, compare with /usr/bin/time on a quiet one) and, with --run-tests,
# runs the wing's tests on two jobs and prints ctest's total time.
set -euo pipefail
build="${1:?usage: wing-cost.sh <build folder> <wing> [--run-tests]}"
wing="${2:?usage: wing-cost.sh <build folder> <wing> [--run-tests]}"
wing="${wing%/}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "wing-cost: no ninja log in $build" >&2; exit 1; }
# Outputs of a wing's steps sit below <build>/<wing>/ (the short links of its programs into
# bin/ are left out); the last log entry of each output is the one that counts.
awk -v wing="$wing/" 'NR > 1 { t[$4] = ($2 - $1) / 1000 }
  END { for (o in t) if (index(o, wing) == 1) { s += t[o]; n++ }
        printf "%s: %d steps, %.0f s summed\n", wing, n, s }' "$log"
if [ "${3:-}" = --run-tests ]; then
  ctest --test-dir "$build/$wing" -j 2 --timeout 900 | tail -n 3
fi
