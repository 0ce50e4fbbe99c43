// 128-bit x64 MurmurHash3 with a two-word seed.
#include "orvan/protscan/hash.hpp"

#include <cstring>

namespace orvan::protscan::murmur3_protscan {
namespace {

// Hashes a byte span to 128 bits: full 16-byte blocks first, then up to 15 tail bytes, then the
// length and a final mix. The seed is the whole starting state, so passing one result as the next
// seed chains several buffers. The rotation needs r from 1 to 63, since a shift by 64 is
// undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

constexpr std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

constexpr std::uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr std::uint64_t kC2 = 0x4cf5ad432745937fULL;

}  // namespace

Hash128 murmur3_x64_128_protscan(std::span<const std::uint8_t> data, Hash128 seed) {
  const std::uint8_t* p = data.data();
  const std::size_t len = data.size();
  const std::size_t blocks = len / 16;
  std::uint64_t h1 = seed[0], h2 = seed[1];

  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t k1, k2;
    std::memcpy(&k1, p + i * 16, 8);
    std::memcpy(&k2, p + i * 16 + 8, 8);
    k1 *= kC1;
    k1 = rotl(k1, 31);
    k1 *= kC2;
    h1 ^= k1;
    h1 = rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= kC2;
    k2 = rotl(k2, 33);
    k2 *= kC1;
    h2 ^= k2;
    h2 = rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }

  const std::uint8_t* tail = p + blocks * 16;
  const std::size_t rest = len & 15;
  std::uint64_t k1 = 0, k2 = 0;
  // Packs tail bytes 8 and up into k2, lowest first: with rest 11, bytes 10, 9 and 8 land at
  // shifts 16, 8 and 0.
  for (std::size_t i = rest; i > 8; --i) k2 ^= static_cast<std::uint64_t>(tail[i - 1]) << ((i - 9) * 8);
  if (rest > 8) {
    k2 *= kC2;
    k2 = rotl(k2, 33);
    k2 *= kC1;
    h2 ^= k2;
  }
  for (std::size_t i = std::min<std::size_t>(rest, 8); i > 0; --i) {
    k1 ^= static_cast<std::uint64_t>(tail[i - 1]) << ((i - 1) * 8);
  }
  if (rest > 0) {
    k1 *= kC1;
    k1 = rotl(k1, 31);
    k1 *= kC2;
    h1 ^= k1;
  }

  // Zero tail bytes leave k1 and k2 at 0, so only the length separates tails that differ in
  // trailing zeros.
  h1 ^= static_cast<std::uint64_t>(len);
  h2 ^= static_cast<std::uint64_t>(len);
  h1 += h2;
  h2 += h1;
  h1 = fmix64(h1);
  h2 = fmix64(h2);
  h1 += h2;
  h2 += h1;
  return {h1, h2};
}

// Each string is finalised before it seeds the next, so order matters and the result is not the
// hash of the concatenation.
Hash128 murmur3_cumulative(const std::vector<std::span<const std::uint8_t>>& strings) {
  Hash128 state{0, 0};
  for (const auto& s : strings) state = murmur3_x64_128_protscan(s, state);
  return state;
}

}  // namespace orvan::protscan::murmur3_protscan
