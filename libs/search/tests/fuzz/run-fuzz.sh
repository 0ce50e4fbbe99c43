#!/usr/bin/env bash
# Builds the search database fuzz targets with clang and runs them for a bounded time.
#   libs/search/tests/fuzz/run-fuzz.sh [seconds]   (default 60, shared by the targets; build
#   folder: $FUZZ_BUILD_DIR or build-fuzz/search at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/search}" \
  search_db_fuzz search_db_damage_fuzz
