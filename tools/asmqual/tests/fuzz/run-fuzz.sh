#!/usr/bin/env bash
# Builds asmqual's fuzz targets (assembly and reference FASTA, plain and gzip) with clang and runs
# them for a bounded time.
#   tools/asmqual/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR or
#   build-fuzz/asmqual at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/asmqual}" \
  asmqual_fasta_fuzz asmqual_reference_fuzz
