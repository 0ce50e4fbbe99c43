#!/usr/bin/env bash
# Builds the engine's fuzz targets (JSON readers, the run records of the history) and runs
# them for a bounded time.
#   engine/tests/fuzz/run-fuzz.sh [seconds]   (default 60, shared by the targets; build folder:
#   $FUZZ_BUILD_DIR or build-fuzz/engine at the top of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# GCC builds the engine's code (clang 14 cannot); comparison tracing guides the fuzzer.
FUZZ_CXX=g++ FUZZ_RUN_FLAGS=-use_value_profile=1 exec "$root/scripts/fuzz-targets" "$here" "${1:-60}" \
  "${FUZZ_BUILD_DIR:-$root/build-fuzz/engine}" engine_json_fuzz engine_manifest_fuzz
