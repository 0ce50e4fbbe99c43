#!/usr/bin/env bash
# Builds seqtyper's fuzz targets (format converter, typing data) with clang and runs them for
# a bounded time.
#   tools/seqtyper/tests/fuzz/run-fuzz.sh [seconds]   (default 60, shared by the targets; build
#   folder: $FUZZ_BUILD_DIR or build-fuzz/seqtyper at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/seqtyper}" \
  seqtyper_convert_fuzz seqtyper_scheme_fuzz
