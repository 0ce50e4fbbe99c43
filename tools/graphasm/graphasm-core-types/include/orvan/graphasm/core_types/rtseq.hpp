// Packed k-mers: two bits per base (A=0, C=1, G=2, T=3), base i in bits 2·(i mod 32) of word i/32,
// so the first base sits in the lowest bits of word 0.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

inline constexpr std::size_t MAX_K = 128;
inline constexpr std::uint64_t NOMBRE_OR = 0x9e3779b97f4a7c15ULL;
inline constexpr std::size_t NB_PARTITIONS = 65536;

// The 64-bit finalizer that every k-mer hash here ends with.
constexpr std::uint64_t melanger(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

namespace rtseq {
// ceil(k/32): the words a key of length k uses.
constexpr std::size_t mots_utiles(std::size_t k) { return (k + 31) / 32; }
// Mask of the last used word of a k-mer (all ones when k is a multiple of 32).
constexpr std::uint64_t masque_dernier(std::size_t k) {
  return k % 32 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * (k % 32))) - 1;
}
// One base into a window's two faces of M words each (their words past the window zero): the
// forward face drops its first base and takes `code` last, at bit `haut` of word M - 1; its reverse
// complement takes the complement first and drops its last base (`masque`: the bits of word M - 1
// in use). Every index is known to the compiler, so that the words stay in registers in a scan.
template <std::size_t M>
[[gnu::always_inline]] inline void rouler_faces(std::array<std::uint64_t, M>& f, std::array<std::uint64_t, M>& r,
                                                std::uint64_t code, unsigned haut, std::uint64_t masque) {
#pragma GCC unroll 4
  for (std::size_t j = 0; j + 1 < M; ++j) f[j] = (f[j] >> 2) | (f[j + 1] << 62);
  f[M - 1] = (f[M - 1] >> 2) | (code << haut);
#pragma GCC unroll 4
  for (std::size_t t = 0; t + 1 < M; ++t) {
    const std::size_t j = M - 1 - t;
    r[j] = (r[j] << 2) | (r[j - 1] >> 62);
  }
  r[0] <<= 2;
  r[M - 1] &= masque;
  r[0] |= 3 - code;
}
// Whether the forward face f is the smaller of the two: the first base where they differ is the
// lowest differing pair of the first word that differs. `palindrome` when none differs (f is then
// its own smaller face).
template <std::size_t M>
[[gnu::always_inline]] inline bool face_avant_minimale(const std::array<std::uint64_t, M>& f,
                                                       const std::array<std::uint64_t, M>& r, bool& palindrome) {
  palindrome = true;
  for (std::size_t j = 0; j < M; ++j) {
    const std::uint64_t x = f[j] ^ r[j];
    if (x == 0) continue;
    const unsigned b = static_cast<unsigned>(std::countr_zero(x)) & ~1u;
    palindrome = false;
    return ((f[j] >> b) & 3) < ((r[j] >> b) & 3);
  }
  return true;
}
// f(std::integral_constant<std::size_t, N>{}) for a key of n words (one to four; more counts as
// four): code whose word count is a constant of each form unrolls its loops over the words.
template <class F>
decltype(auto) selon_mots(std::size_t n, F&& f) {
  switch (n) {
    case 1:
      return f(std::integral_constant<std::size_t, 1>{});
    case 2:
      return f(std::integral_constant<std::size_t, 2>{});
    case 3:
      return f(std::integral_constant<std::size_t, 3>{});
    default:
      return f(std::integral_constant<std::size_t, 4>{});
  }
}
}  // namespace rtseq

inline void verifier_k(std::size_t k) {
  if (k > MAX_K) abandon("assertion failed: k <= MAX_K");
}

class RtSeq;

// The key of a k-mer: four words, ordered as unsigned integers word 0 first.
struct CleKmer {
  std::array<std::uint64_t, 4> mots{};

  static CleKmer depuis_mots(std::span<const std::uint64_t> words, std::size_t k) {
    verifier_k(k);
    CleKmer c;
    const std::size_t n = rtseq::mots_utiles(k);
    for (std::size_t j = 0; j < n && j < words.size(); ++j) c.mots[j] = words[j];
    if (n > 0) c.mots[n - 1] &= rtseq::masque_dernier(k);
    return c;
  }
  std::uint64_t mot(std::size_t j) const { return mots[j]; }
  RtSeq rtseq(std::size_t k) const;

  friend bool operator==(const CleKmer&, const CleKmer&) = default;
  friend auto operator<=>(const CleKmer& a, const CleKmer& b) = default;
};

namespace rtseq {
// The key's partition among 65536.
inline std::uint32_t partition_de(const CleKmer& c) {
  return static_cast<std::uint32_t>((c.mots[0] * NOMBRE_OR) >> 48);
}
inline std::uint32_t partition_du_mot(std::uint64_t w0) { return static_cast<std::uint32_t>((w0 * NOMBRE_OR) >> 48); }
// The partition refined by the top b used bits of word 0.
inline std::uint64_t sous_partition(std::uint64_t p, std::uint64_t w0, std::size_t k, std::uint32_t b) {
  if (b == 0) return p;
  const std::size_t utiles = std::min<std::size_t>(2 * k, 64);
  return (p << b) | ((w0 >> (utiles - b)) & ((std::uint64_t{1} << b) - 1));
}
// Positions of the refined slots of a key array sorted by (partition, key); see sous_partition.
std::vector<std::uint32_t> sous_bornes(std::span<const std::uint32_t> bornes, std::span<const std::uint64_t> cles,
                                       std::size_t mots, std::size_t k, std::uint32_t b);
// The 2-bit groups (bases) of a word in reverse order.
inline std::uint64_t paires_a_rebours(std::uint64_t x) {
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(x);
}
// Compares the words of two keys of `mots` words as unsigned integers, word 0 first.
inline int comparer_mots(const std::uint64_t* a, const std::uint64_t* b, std::size_t mots) {
  for (std::size_t j = 0; j < mots; ++j) {
    if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
  }
  return 0;
}
}  // namespace rtseq

// The number of refining bits that bring a slot to 16 keys or fewer on average.
std::uint32_t bits_de_sous_partition(std::uint64_t nb, std::size_t k);

// A packed nucleotide word of at most 128 bases.
class RtSeq {
 public:
  RtSeq() = default;
  explicit RtSeq(std::size_t k) : k_(k) { verifier_k(k); }
  RtSeq(const std::array<std::uint64_t, 4>& mots, std::size_t k) : mots_(mots), k_(k) { verifier_k(k); }

  std::size_t len() const { return k_; }
  const std::array<std::uint64_t, 4>& mots() const { return mots_; }
  unsigned get(std::size_t i) const {
    if (i >= k_) hors_limites();
    return static_cast<unsigned>((mots_[i / 32] >> (2 * (i % 32))) & 3);
  }
  void set(std::size_t i, unsigned code) {
    if (i >= k_) hors_limites();
    const unsigned s = 2 * (i % 32);
    mots_[i / 32] = (mots_[i / 32] & ~(std::uint64_t{3} << s)) | (std::uint64_t{code & 3} << s);
  }
  // The word without its first base, followed by `code`.
  RtSeq shift_left(unsigned code) const {
    RtSeq r = *this;
    r.decaler_gauche(code);
    return r;
  }
  // `code` followed by the word without its last base.
  RtSeq shift_right(unsigned code) const {
    RtSeq r = *this;
    r.decaler_droite(code);
    return r;
  }
  void decaler_gauche(unsigned code) {
    for (std::size_t j = 0; j < 3; ++j) mots_[j] = (mots_[j] >> 2) | (mots_[j + 1] << 62);
    mots_[3] >>= 2;
    if (k_ > 0) set(k_ - 1, code);
  }
  void decaler_droite(unsigned code) {
    for (std::size_t j = 3; j > 0; --j) mots_[j] = (mots_[j] << 2) | (mots_[j - 1] >> 62);
    mots_[0] <<= 2;
    masquer();
    if (k_ > 0) set(0, code);
  }
  // The first n bases (n <= len()).
  RtSeq prefix(std::size_t n) const;
  // Bases 1 to n (n < len()).
  RtSeq without_first(std::size_t n) const;
  static RtSeq from_acgt(std::string_view text);
  RtSeq complement_view() const;
  bool is_minimal() const;
  // The same, given this k-mer's reverse complement (a walk that rolls both has it already).
  bool is_minimal_face(const RtSeq& rc) const;
  RtSeq get_minimal() const { return is_minimal() ? *this : complement_view(); }
  CleKmer cle() const { return CleKmer::depuis_mots(mots_, k_); }
  // cle() of a k-mer whose words past its letters are zero, as the shifts and complements of a
  // key keep them: the words copied whole. cle() masks the last word in place, and that narrow
  // write stalls the key's next wide read (a walk's lookups copy each key right away).
  CleKmer cle_telle_quelle() const {
    CleKmer c;
    c.mots = mots_;
    return c;
  }
  std::string texte() const;

  friend bool operator==(const RtSeq&, const RtSeq&) = default;

 private:
  // A base index at or past the size.
  [[noreturn]] static void hors_limites();
  std::array<std::uint64_t, 4> mots_du_complement() const;
  void masquer() {
    const std::size_t n = rtseq::mots_utiles(k_);
    for (std::size_t j = n; j < 4; ++j) mots_[j] = 0;
    if (n > 0) mots_[n - 1] &= rtseq::masque_dernier(k_);
  }
  std::array<std::uint64_t, 4> mots_{};
  std::size_t k_ = 0;
};

inline RtSeq CleKmer::rtseq(std::size_t k) const { return RtSeq(mots, k); }

// Base codes of the scan: A/a 0, C/c 1, G/g 2, anything else 3.
struct TableNucl {
  std::array<std::uint8_t, 256> code{};
  std::array<bool, 256> valide{};
  constexpr TableNucl() {
    code = base::nucleotide::two_bit_table({.u_as_t = false, .other = 3});
    valide['A'] = valide['C'] = valide['G'] = valide['T'] = true;
  }
};
inline constexpr TableNucl TABLE_NUCL{};
inline unsigned dignucl_total(char c) { return TABLE_NUCL.code[static_cast<unsigned char>(c)]; }
inline bool is_acgt(char c) { return TABLE_NUCL.valide[static_cast<unsigned char>(c)]; }

// The codes of the eight upper-case bases A, C, G, T at p (as dignucl_total gives them) packed
// two bits each, the first base lowest: ((c >> 1) ^ (c >> 2)) & 3 is the code of each of the
// four letters, and the three folds bring the eight two-bit fields together.
inline std::uint64_t huit_codes(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::uint64_t x = ((w >> 1) ^ (w >> 2)) & 0x0303030303030303ULL;
  x = (x | (x >> 6)) & 0x000F000F000F000FULL;
  x = (x | (x >> 12)) & 0x000000FF000000FFULL;
  return (x | (x >> 24)) & 0xFFFFULL;
}

}  // namespace orvan::graphasm::core_types
