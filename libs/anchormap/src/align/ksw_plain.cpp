// The plain copy of the kernel's vector pieces: 16 byte lanes in a loop. It is the reference
// the SIMD copies are tested against.
#include <cstring>

#include "align/ksw_cells.hpp"

namespace orvan::anchormap::detail {
namespace {

struct PlainOps {
  struct V {
    int8_t b[16];
  };
  template <class F>
  static V map2(const V& a, const V& c, F f) {
    V r;
    for (int i = 0; i < 16; ++i) r.b[i] = static_cast<int8_t>(f(a.b[i], c.b[i]));
    return r;
  }
  static V load(const int8_t* p) {
    V r;
    std::memcpy(r.b, p, 16);
    return r;
  }
  static void store(int8_t* p, const V& v) { std::memcpy(p, v.b, 16); }
  static V set1(int8_t c) {
    V r;
    std::memset(r.b, static_cast<unsigned char>(c), 16);
    return r;
  }
  static V lane0(int8_t c) {
    V r = set1(0);
    r.b[0] = c;
    return r;
  }
  // Two's-complement wrapping, as the vector units do.
  static V add(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return static_cast<uint8_t>(p) + static_cast<uint8_t>(q); });
  }
  static V sub(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return static_cast<uint8_t>(p) - static_cast<uint8_t>(q); });
  }
  static V max(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p > q ? p : q; });
  }
  static V min(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p < q ? p : q; });
  }
  static V cmpgt(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p > q ? -1 : 0; });
  }
  static V cmpeq(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p == q ? -1 : 0; });
  }
  static V and_(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p & q; });
  }
  static V or_(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return p | q; });
  }
  static V andnot(const V& a, const V& c) {
    return map2(a, c, [](int8_t p, int8_t q) { return ~p & q; });
  }
  // mask ? c : a, lane by lane.
  static V blend(const V& a, const V& c, const V& mask) {
    V r;
    for (int i = 0; i < 16; ++i) r.b[i] = mask.b[i] ? c.b[i] : a.b[i];
    return r;
  }
  // Lane 15 moved to lane 0, the others zero.
  static V top(const V& a) { return lane0(a.b[15]); }
  // Every lane one place up, lane 0 taken from the carry's lane 0.
  static V shift_in(const V& a, const V& carry) {
    V r;
    r.b[0] = carry.b[0];
    for (int i = 1; i < 16; ++i) r.b[i] = a.b[i - 1];
    return r;
  }
};

constexpr Kernels kPlain = kernels_of<PlainOps>();

}  // namespace

const Kernels& kernels_plain() { return kPlain; }

}  // namespace orvan::anchormap::detail
