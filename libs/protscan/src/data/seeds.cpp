// Seed keys and k-mer codes.
#include "orvan/protscan/seeds.hpp"

#include <numeric>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {

// Packs the first eight letters into a 40-bit key, five bits each with the first letter highest,
// while text k-mers become base-20 numbers; too few letters or a code above 19 gives no key.
std::optional<std::uint64_t> seeds::encode_kmer_8(std::span<const std::int8_t> letters) {
  if (letters.size() < 8) return std::nullopt;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto code = static_cast<std::uint8_t>(letters[i]);  // a masked letter is >= 0x80
    if (code > 19) return std::nullopt;
    key = (key << 5) | code;
  }
  return key;
}

Kmer Kmer::from_str(std::string_view text) {
  static constexpr std::string_view kOrder = "ARNDCQEGHILKMFPSTWYV";
  Kmer k;
  k.length = text.size();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = base::utf8::next_code_point(text, pos);
    std::uint64_t value = 0;
    if (cp && *cp < 128) {
      char c = static_cast<char>(*cp);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      const auto at = kOrder.find(c);
      if (at != std::string_view::npos) value = at;
    }
    // The first letter is the most significant base-20 digit: "RND" contributes 1*400 + 2*20 + 3 =
    // 443.
    k.code = k.code * 20 + value;
  }
  return k;
}

// The 64-bit start value makes the whole sum run in 64 bits.
std::uint64_t SeedHistogram::total() const { return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}); }

}  // namespace orvan::protscan
