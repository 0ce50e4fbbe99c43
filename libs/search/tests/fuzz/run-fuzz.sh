#!/usr/bin/env bash
# Builds the search database fuzz target with clang and runs it for a bounded time.
#   libs/search/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR
#   or build-fuzz at the top of the tree). A crash leaves its input in the build folder and
#   makes the script fail.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run-fuzz: clang++ is needed for the fuzz target (apt-get install clang)" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$build" search_db_fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/search_db_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" -print_final_stats=1 "$work" "$here/corpus"
