#include "orvan/graphasm/core_types/sequence.hpp"

#include <algorithm>
#include <bit>

#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::core_types {

namespace {
constexpr std::uint64_t BIT_RTL = std::uint64_t{1} << 63;

// The 2-bit groups of a word in reverse order.
std::uint64_t paires_a_rebours(std::uint64_t x) {
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}

const Sequence::Tampon& vide() {
  static const Sequence::Tampon t = std::make_shared<const std::vector<std::uint64_t>>();
  return t;
}

}  // namespace

Sequence::Sequence() : data_(vide()) {}

Sequence::Tampon Sequence::ranger(std::vector<std::uint64_t> mots) {
  if (mots.empty()) return vide();
  mots.shrink_to_fit();
  return std::make_shared<const std::vector<std::uint64_t>>(std::move(mots));
}

Sequence Sequence::depuis_texte(std::string_view octets) {
  std::vector<std::uint64_t> mots((octets.size() + 31) / 32, 0);
  const bool lettres = !octets.empty() && static_cast<unsigned char>(octets[0]) > 3;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const unsigned c = lettres ? dignucl(static_cast<unsigned char>(octets[i])) : static_cast<unsigned>(octets[i]) & 3;
    mots[i / 32] |= std::uint64_t{c} << (2 * (i % 32));
  }
  return Sequence(ranger(std::move(mots)), octets.size(), 0);
}

Sequence Sequence::assembler(std::span<const Sequence> parts) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.len();
  std::vector<std::uint64_t> mots((total + 31) / 32, 0);
  std::size_t pos = 0;
  // Word at a time: each part's view words are shifted into place (compressions copy long edges).
  for (const auto& p : parts) {
    for (std::size_t d = 0; d < p.len(); d += 32) {
      const std::uint64_t w = p.mot_a(d);
      const std::size_t i = pos / 32, b = 2 * (pos % 32);
      mots[i] |= w << b;
      if (b != 0 && i + 1 < mots.size()) mots[i + 1] |= w >> (64 - b);
      pos += std::min<std::size_t>(32, p.len() - d);
    }
  }
  return Sequence(ranger(std::move(mots)), total, 0);
}

std::uint64_t Sequence::stockes(std::uint64_t pos, std::size_t n) const {
  const std::vector<std::uint64_t>& d = *data_;
  const std::size_t i = pos / 32, b = 2 * (pos % 32);
  std::uint64_t w = d[i] >> b;
  if (b != 0 && 64 - b < 2 * n) w |= d[i + 1] << (64 - b);
  return n == 32 ? w : w & ((std::uint64_t{1} << (2 * n)) - 1);
}

std::uint64_t Sequence::mot_a(std::size_t p) const {
  if (p >= len_) return 0;
  const std::size_t n = std::min<std::size_t>(32, len_ - p);
  if (!is_rtl()) return stockes(from_pos() + p, n);
  // View bases p .. p+n-1 are the stored bases just before from+len-p, read backwards and complemented.
  const std::uint64_t w = paires_a_rebours(~stockes(from_pos() + len_ - p - n, n));
  return n == 32 ? w : (w >> (2 * (32 - n))) & ((std::uint64_t{1} << (2 * n)) - 1);
}

unsigned Sequence::get(std::size_t i) const {
  if (i >= len_) abandon("assertion failed: index < self.len");
  return is_rtl() ? stocke(from_pos() + len_ - 1 - i) ^ 3 : stocke(from_pos() + i);
}

Sequence Sequence::subseq(std::size_t from, std::size_t to) const {
  if (to < from || to > len_) abandon("assertion failed: to >= from && to <= self.len");
  const std::uint64_t debut = is_rtl() ? from_pos() + (len_ - to) : from_pos() + from;
  return Sequence(data_, to - from, debut | (from_ & BIT_RTL));
}

Sequence Sequence::complement_view() const { return Sequence(data_, len_, from_ ^ BIT_RTL); }

RtSeq Sequence::start_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(0, k), k);
}

RtSeq Sequence::end_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(len_ - k, k), k);
}

std::array<std::uint64_t, 4> Sequence::mots_depuis(std::size_t p, std::size_t k) const {
  std::array<std::uint64_t, 4> m{};
  for (std::size_t j = 0; 32 * j < k; ++j) m[j] = mot_a(p + 32 * j);
  if (k % 32 != 0) m[k / 32] &= (std::uint64_t{1} << (2 * (k % 32))) - 1;
  return m;
}

std::string Sequence::to_string_seq() const {
  std::string s(len_, 'A');
  for (std::size_t d = 0; d < len_; d += 32) {
    std::uint64_t w = mot_a(d);
    const std::size_t fin = std::min<std::size_t>(d + 32, len_);
    for (std::size_t i = d; i < fin; ++i, w >>= 2) s[i] = "ACGT"[w & 3];
  }
  return s;
}

int Sequence::partial_cmp_seq(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t d = 0; d < a.len_; d += 32) {
    const std::uint64_t x = a.mot_a(d), y = b.mot_a(d);
    if (x == y) continue;
    // The lowest differing group is the first differing base.
    const unsigned s = static_cast<unsigned>(std::countr_zero(x ^ y)) & ~1u;
    return ((x >> s) & 3) < ((y >> s) & 3) ? -1 : 1;
  }
  return 0;
}

std::uint64_t Sequence::mot_brut(std::size_t i) const { return mot_a(32 * i); }

int Sequence::raw_cmp(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t i = 0; 32 * i < a.len_; ++i) {
    const std::uint64_t x = a.mot_brut(i), y = b.mot_brut(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool operator==(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return false;
  for (std::size_t d = 0; d < a.len_; d += 32)
    if (a.mot_a(d) != b.mot_a(d)) return false;
  return true;
}

}  // namespace orvan::graphasm::core_types
