#!/usr/bin/env bash
# Builds refhits's fuzz targets (k-mer index and template-length file, and a whole database)
# with clang and runs them for a bounded time.
#   tools/refhits/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR
#   or build-fuzz/refhits at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/refhits}" refhits_db_fuzz refhits_index_fuzz
