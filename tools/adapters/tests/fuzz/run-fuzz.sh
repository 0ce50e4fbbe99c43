#!/usr/bin/env bash
# Builds the adapters' argument fuzz target with clang and runs it for a bounded time.
#   tools/adapters/tests/fuzz/run-fuzz.sh [seconds]   (default 60; build folder: $FUZZ_BUILD_DIR or
#   build-fuzz/adapters at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" "${FUZZ_BUILD_DIR:-$root/build-fuzz/adapters}" \
  adapters_args_fuzz
