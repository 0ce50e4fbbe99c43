// The 16-bit local-alignment column kernel, written once over a vector type V of sixteen
// saturating 16-bit lanes (consecutive query positions), so that the AVX2 build and the
// portable build compute exactly the same thing.
//
// Per subject letter, each vector of 16 query positions takes its diagonal from the previous
// column, its horizontal gap from E, and its vertical gap from a max-plus prefix scan of
// (H − open − extend) along the query, carried from vector to vector, so every gap length
// is found in one sweep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan::search::detail {

// `profile`: cols rows of `padded` entries; `h` and `e`: `padded` entries, zero at the start.
template <class V>
std::uint16_t sw16_columns(const std::int16_t* profile, std::size_t padded, std::size_t cols,
                           const std::uint8_t* subject, std::size_t subject_len, std::int16_t goe,
                           std::int16_t extend, std::int16_t* h, std::int16_t* e, const std::int16_t* ramp) {
  const V zero = V::zero();
  const V vgoe = V::set1(goe);
  const V vext = V::set1(extend);
  const V vext2 = V::adds(vext, vext);
  const V vext4 = V::adds(vext2, vext2);
  const V vext8 = V::adds(vext4, vext4);
  const V vramp = V::load(ramp);  // (lane + 1)·extend
  V best = zero;
  const std::size_t blocks = padded / 16;
  for (std::size_t si = 0; si < subject_len; ++si) {
    const std::size_t c = subject[si];
    if (c >= cols) continue;
    const std::int16_t* prow = profile + c * padded;
    V prev_old = zero;  // previous column's H of the vector before (its top lane feeds lane 0)
    V prev_f = zero;    // vertical-gap candidates of the vector before
    for (std::size_t b = 0; b < blocks; ++b) {
      const V old = V::load(h + 16 * b);
      const V diag = V::adds(V::shift_in(old, prev_old), V::load(prow + 16 * b));
      const V ev = V::load(e + 16 * b);
      const V h0 = V::max(diag, V::max(ev, zero));
      // F[j] = max(h0[j] − goe, F[j − 1] − extend, 0), with F[−1] from the vector before.
      V f = V::subs(h0, vgoe);
      f = V::max(f, V::subs(V::template shl<1>(f), vext));
      f = V::max(f, V::subs(V::template shl<2>(f), vext2));
      f = V::max(f, V::subs(V::template shl<4>(f), vext4));
      f = V::max(f, V::subs(V::template shl<8>(f), vext8));
      f = V::max(f, V::subs(V::set1(V::top(prev_f)), vramp));
      f = V::max(f, zero);
      const V g = V::subs(V::shift_in(f, prev_f), vext);
      const V hv = V::max(h0, g);
      V::store(h + 16 * b, hv);
      best = V::max(best, hv);
      V::store(e + 16 * b, V::max(V::subs(ev, vext), V::max(V::subs(hv, vgoe), zero)));
      prev_old = old;
      prev_f = f;
    }
  }
  const std::int16_t m = V::hmax(best);
  return static_cast<std::uint16_t>(m < 0 ? 0 : m);
}

}  // namespace orvan::search::detail
