// Coverage for fuzz targets built with GCC, whose code the engine needs but clang 14 cannot
// compile. GCC instruments every function entry (-finstrument-functions); each (function,
// call site) pair bumps a counter in the section the fuzzer reads as extra coverage. Together
// with GCC's comparison tracing, which the fuzzer's value profile reads, this guides the search.
#include <cstdint>

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t orvan_fuzz_call_counters[1 << 16];

__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  const auto h = (reinterpret_cast<std::uintptr_t>(fn) * 31) ^ reinterpret_cast<std::uintptr_t>(site);
  std::uint8_t& c = orvan_fuzz_call_counters[(h ^ (h >> 16)) & 0xFFFF];
  if (c != 255) ++c;
}

__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}

// GCC also traces floating-point comparisons, which the fuzzer does not use.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"
