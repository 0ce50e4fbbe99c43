#!/usr/bin/env bash
# Builds reportfold's reader fuzz targets with clang and runs them for a bounded time.
#   tools/reportfold/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder:
#   $FUZZ_BUILD_DIR or build-fuzz/reportfold at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/reportfold}" \
  reportfold_lines_fuzz reportfold_json_fuzz reportfold_zip_fuzz
