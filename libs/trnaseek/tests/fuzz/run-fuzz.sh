#!/usr/bin/env bash
# Builds the finder's input fuzz target with clang and runs it for a bounded time.
#   libs/trnaseek/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR or
#   build-fuzz/trnaseek at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/trnaseek}" \
  trnaseek_input_fuzz
