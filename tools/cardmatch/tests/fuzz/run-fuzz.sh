#!/usr/bin/env bash
# Builds cardmatch's fuzz targets (the resistance database document, the search report) with clang
# and runs them for a bounded time.
#   tools/cardmatch/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR
#   or build-fuzz/cardmatch at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/cardmatch}" \
  cardmatch_card_fuzz cardmatch_report_fuzz
