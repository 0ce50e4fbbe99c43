// Masking of known eight-letter motifs.
#include <cstring>

#include "orvan/protscan/masking.hpp"
#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan::motifs {

// Masks known eight-letter motifs by packing each into a 64-bit key, one letter code per byte with
// the first letter lowest. A window of the sequence copied into an integer then has the same
// layout, so one set lookup tests it. A is code 0 and R is 1, so a leading "AR" contributes 256.
std::uint64_t motif_key(std::string_view eight_letters) {
  static constexpr std::string_view kOrder = "ARNDCQEGHILKMFPSTWYV";
  std::uint64_t key = 0;
  for (std::size_t k = 0; k < 8 && k < eight_letters.size(); ++k) {
    const std::size_t code = kOrder.find(eight_letters[k]);
    key |= static_cast<std::uint64_t>(code == std::string_view::npos ? 23 : code) << (8 * k);
  }
  return key;
}

MotifSet motif_table(std::span<const std::string_view> entries) {
  MotifSet set;
  for (const std::string_view e : entries) set.insert(motif_key(e));
  return set;
}

std::size_t mask_motifs(std::span<std::int8_t> letters, const MotifSet& set) {
  if (letters.size() < 8 || set.empty()) return 0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 8 <= letters.size(); ++i) {
    std::uint64_t key = 0;
    std::memcpy(&key, letters.data() + i, 8);  // little-endian: letter 0 in the lowest byte
    if (!set.contains(key)) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (letters[k] != static_cast<std::int8_t>(kAminoAcidMaskCode)) {
        letters[k] = static_cast<std::int8_t>(kAminoAcidMaskCode);
        ++changed;
      }
  }
  return changed;
}

}  // namespace orvan::protscan::motifs
