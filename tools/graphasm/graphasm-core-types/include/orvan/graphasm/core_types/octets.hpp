// Little-endian integers read from bytes, and identifiers held in the fewest bytes that hold them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvan::graphasm::core_types {

// One load each (a byte loop is not always merged by the compiler: the bucket merge read its
// records byte by byte).
inline std::uint64_t lire_le64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
inline std::uint32_t lire_le32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Values of 32 bits at most kept in `largeur` bytes each (1 to 4), low byte first, end to end: a
// value is read by one four-byte load and a mask, so the bytes end with 4 of room past the last.
// The fewest bytes, `au_moins` at least, whose values reach `borne`.
inline unsigned octets_pour(std::uint64_t borne, unsigned au_moins = 1) {
  unsigned n = au_moins < 1 ? 1 : (au_moins > 4 ? 4 : au_moins);
  while (n < 4 && (borne >> (8 * n)) != 0) ++n;
  return n;
}
inline std::uint32_t masque_octets(unsigned largeur) {
  return largeur >= 4 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * largeur)) - 1;
}
inline std::uint32_t lire_etroit(const std::uint8_t* p, std::uint32_t masque) {
  return lire_le32(reinterpret_cast<const char*>(p)) & masque;
}
inline void ecrire_etroit(std::uint8_t* p, std::uint32_t v, unsigned largeur) {
  for (unsigned b = 0; b < largeur; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

}  // namespace orvan::graphasm::core_types
