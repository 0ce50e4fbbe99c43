/*
 * A string set that reproduces the iteration order of a CPython set whose string hashing uses seed
 * 0. add hashes the key, probes an open-addressed table and stores it in the first free slot; grow
 * rebuilds the table once it fills up. order then reads the slots from first to last, so the hash,
 * the probe sequence and the growth rule all shape the result, and changing one of them changes
 * the order.
 */
#include "orvan/asmqual/pyset.hpp"

#include <cstring>

namespace orvan::asmqual {

namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

std::uint64_t siphash24_zero_key(std::string_view s) {
  const std::uint64_t k0 = 0, k1 = 0;
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  std::size_t blocks = n / 8;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t m = 0;
    // The bytes are joined in little-endian order whatever the host's byte order, so the hash is
    // the same on every platform.
    for (int i = 7; i >= 0; --i) m = (m << 8) | p[b * 8 + i];
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The final block holds the length modulo 256 in its top byte and the up to seven leftover bytes
  // below it.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t i = 0; i < n % 8; ++i) last |= static_cast<std::uint64_t>(p[blocks * 8 + i]) << (8 * i);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

std::int64_t py_str_hash_seed0(std::string_view s) {
  if (s.empty()) return 0;
  auto h = static_cast<std::int64_t>(siphash24_zero_key(s));
  // CPython keeps -1 as an error mark for hashes, so -2 takes its place.
  return h == -1 ? -2 : h;
}

PySet::PySet() : slots_(8) {}

void PySet::add(std::string_view key) {
  const std::int64_t h = py_str_hash_seed0(key);
  std::uint64_t perturb = static_cast<std::uint64_t>(h);
  std::uint64_t i = static_cast<std::uint64_t>(h) & mask_;
  for (;;) {
    // Ten neighbouring slots are tried before jumping, but only when they all fit in the table.
    // With mask 31 that holds for i up to 22; with mask 7 it never does.
    const std::uint64_t window = i + 9 <= mask_ ? 10 : 1;
    for (std::uint64_t j = i; j < i + window; ++j) {
      Slot& s = slots_[j];
      if (!s.full) {
        s.full = true;
        s.hash = h;
        s.key.assign(key);
        ++fill_;
        ++used_;
        // With mask 7 the fifth key triggers growth, since 25 >= 21 while 20 is not. The table
        // thus keeps free slots, which the probe loop needs in order to end.
        if (fill_ * 5 >= mask_ * 3) grow();
        return;
      }
      if (s.hash == h && s.key == key) return;
    }
    // The high hash bits are mixed in step by step. Once perturb is zero, i * 5 + 1 visits every
    // slot of a power-of-two table.
    perturb >>= 5;
    i = (i * 5 + 1 + perturb) & mask_;
  }
}

void PySet::grow() {
  const std::size_t minused = used_ <= 50000 ? used_ * 4 : used_ * 2;
  // The length must be a power of two for mask_ to work, and larger than minused: 5 keys give 20
  // and so 32 slots.
  std::size_t length = 8;
  while (length <= minused) length <<= 1;
  std::vector<Slot> old(length);
  old.swap(slots_);
  mask_ = length - 1;
  // Keys go back in old slot order, which affects where collisions land. They are already
  // distinct, so no comparison is needed.
  for (Slot& s : old) {
    if (!s.full) continue;
    std::uint64_t perturb = static_cast<std::uint64_t>(s.hash);
    std::uint64_t i = static_cast<std::uint64_t>(s.hash) & mask_;
    for (;;) {
      if (!slots_[i].full) break;
      bool placed = false;
      if (i + 9 <= mask_) {
        for (std::uint64_t j = i + 1; j <= i + 9; ++j) {
          if (!slots_[j].full) {
            i = j;
            placed = true;
            break;
          }
        }
      }
      if (placed) break;
      perturb >>= 5;
      i = (i * 5 + 1 + perturb) & mask_;
    }
    slots_[i] = std::move(s);
  }
  fill_ = used_;
}

std::vector<std::string> PySet::order() const {
  std::vector<std::string> out;
  out.reserve(used_);
  for (const Slot& s : slots_) {
    if (s.full) out.push_back(s.key);
  }
  return out;
}

}  // namespace orvan::asmqual
