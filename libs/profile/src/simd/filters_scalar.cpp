// The scalar twins of the vector filters: the same kernels over plain lane arrays.
#include <cstdint>

#include "filter_args.hpp"

namespace orvan::profile::kernels {
namespace {

// N unsigned byte lanes in a plain array. Vectors are passed by value, so a method can overwrite
// its own copy of `a` and return it without touching the caller's.
template <int N>
struct ScalarBytes {
  struct V {
    std::uint8_t l[N];
  };
  static constexpr int W = N;
  static V zero() { return set1(0); }
  static V set1(std::uint8_t v) {
    V r;
    for (auto& x : r.l) x = v;
    return r;
  }
  static V adds(V a, V b) {
    // The sum is formed as an int, so 200 + 100 is seen as 300 and held at 255 instead of wrapping
    // to 44.
    for (int z = 0; z < N; ++z) a.l[z] = static_cast<std::uint8_t>(a.l[z] + b.l[z] > 255 ? 255 : a.l[z] + b.l[z]);
    return a;
  }
  static V subs(V a, V b) {
    // Stops at zero: 7 - 9 gives 0, not 254.
    for (int z = 0; z < N; ++z) a.l[z] = static_cast<std::uint8_t>(a.l[z] > b.l[z] ? a.l[z] - b.l[z] : 0);
    return a;
  }
  static V max(V a, V b) {
    for (int z = 0; z < N; ++z) a.l[z] = a.l[z] > b.l[z] ? a.l[z] : b.l[z];
    return a;
  }
  static V shift(V a) {
    // Goes from the top lane down so that each lane is read before it is overwritten. Going up
    // would spread lane 0 over the whole vector.
    for (int z = N - 1; z > 0; --z) a.l[z] = a.l[z - 1];
    a.l[0] = 0;
    return a;
  }
  static std::uint8_t hmax(V a) {
    std::uint8_t m = 0;
    for (auto x : a.l) m = x > m ? x : m;
    return m;
  }
  static bool any_eq255(V a) {
    for (auto x : a.l) {
      if (x == 255) return true;
    }
    return false;
  }
  static V load(const std::uint8_t* p) {
    V r;
    for (int z = 0; z < N; ++z) r.l[z] = p[z];
    return r;
  }
  static void store(std::uint8_t* p, V v) {
    for (int z = 0; z < N; ++z) p[z] = v.l[z];
  }
};

template <int N>
struct ScalarWords {
  struct V {
    std::int16_t l[N];
  };
  static constexpr int W = N;
  static V set1(std::int16_t v) {
    V r;
    for (auto& x : r.l) x = v;
    return r;
  }
  static V adds(V a, V b) {
    for (int z = 0; z < N; ++z) {
      // Two words always fit in an int, so the limits can be applied afterwards: 30000 + 10000
      // becomes 32767, and -32768 - 5 stays at -32768.
      int s = a.l[z] + b.l[z];
      a.l[z] = static_cast<std::int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
    return a;
  }
  static V max(V a, V b) {
    for (int z = 0; z < N; ++z) a.l[z] = a.l[z] > b.l[z] ? a.l[z] : b.l[z];
    return a;
  }
  static V shift(V a) {
    for (int z = N - 1; z > 0; --z) a.l[z] = a.l[z - 1];
    // Lane 0 has no lower neighbour. It gets the lowest word, because a 0 would win a later max
    // against negative scores.
    a.l[0] = -32768;
    return a;
  }
  static std::int16_t hmax(V a) {
    // Starts at the lowest word, not at 0, so that a vector of negative words returns its true
    // maximum.
    std::int16_t m = -32768;
    for (auto x : a.l) m = x > m ? x : m;
    return m;
  }
  static bool any_gt(V a, V b) {
    for (int z = 0; z < N; ++z) {
      if (a.l[z] > b.l[z]) return true;
    }
    return false;
  }
  static V load(const std::int16_t* p) {
    V r;
    for (int z = 0; z < N; ++z) r.l[z] = p[z];
    return r;
  }
  static void store(std::int16_t* p, V v) {
    for (int z = 0; z < N; ++z) p[z] = v.l[z];
  }
};

#include "filter_kernels.inc"

}  // namespace

// The lane count must match the one the part was striped for: 16 bytes or 8 words for narrow
// parts, 32 bytes or 16 words for wide ones.
float msv_scalar16(const MsvArgs& a) { return msv_kernel<ScalarBytes<16>>(a); }
float msv_scalar32(const MsvArgs& a) { return msv_kernel<ScalarBytes<32>>(a); }
float viterbi_scalar8(const ViterbiArgs& a) { return viterbi_kernel<ScalarWords<8>, false>(a); }
float viterbi_scalar16(const ViterbiArgs& a) { return viterbi_kernel<ScalarWords<16>, true>(a); }
void ssv_scan_scalar16(const SsvScanArgs& a) { ssv_scan_kernel<ScalarBytes<16>>(a); }
void viterbi_scan_scalar8(const ViterbiScanArgs& a) { viterbi_scan_kernel<ScalarWords<8>>(a); }

}  // namespace orvan::profile::kernels
