#!/usr/bin/env bash
# Builds protscan's fuzz targets (protein database, FASTA files, volume definition lines) with
# clang and runs them for a bounded time.
#   libs/protscan/tests/fuzz/run-fuzz.sh [seconds]   (default 60, shared by the targets; build
#   folder: $FUZZ_BUILD_DIR or build-fuzz/protscan at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/protscan}" \
  protscan_psdb_fuzz protscan_files_fuzz
