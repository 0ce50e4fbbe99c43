#!/usr/bin/env bash
# Builds contigscreen's fuzz targets (search report and result table, database listing) with
# clang and runs them for a bounded time.
#   tools/contigscreen/tests/fuzz/run-fuzz.sh [seconds]   (default 60, shared by the targets;
#   build folder: $FUZZ_BUILD_DIR or build-fuzz/contigscreen at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/contigscreen}" \
  contigscreen_table_fuzz contigscreen_listing_fuzz
