#pragma once
// The tests' kill tracer (test-helpers/kill-at-call, libs/base/tests/helpers/kill_at_call.cpp): a
// command line killed at its Kth call of one kind is kill_at_call_prefix() + "-o RECORD CALL K -- "
// + the command. Test programs only (ORVAN_BINARY_DIR).

#include <string>

namespace orvan::base::testing {

inline std::string kill_at_call_path() { return ORVAN_BINARY_DIR "/test-helpers/kill-at-call"; }

// The tracer quoted for a shell line, a sanitized program's leak check left out (it cannot work
// under a tracer and would fail a run that did nothing wrong).
inline std::string kill_at_call_prefix() {
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" '" + kill_at_call_path() + "' ";
}

}  // namespace orvan::base::testing
