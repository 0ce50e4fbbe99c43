// Seed keys and seed containers of the protein aligner.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvan::protscan {

namespace seeds {
// The first eight letters packed five bits each, the first in bits 35..39; nothing when there
// are fewer than eight or one of them is not a standard amino acid (masked letters included).
std::optional<std::uint64_t> encode_kmer_8(std::span<const std::int8_t> letters);
}  // namespace seeds

struct Kmer {
  std::uint64_t code = 0;  // base 20, first letter most significant
  std::size_t length = 0;  // bytes of the text it was read from
  static Kmer from_str(std::string_view text);
};

class HashedSeedSet {
 public:
  void insert(std::uint64_t code) { codes_.insert(code); }
  bool contains(std::uint64_t code) const { return codes_.count(code) != 0; }

 private:
  std::unordered_set<std::uint64_t> codes_;
};

struct SeedSet {
  explicit SeedSet(std::uint64_t n) : words((n + 63) / 64, 0), bits(n) {}
  std::vector<std::uint64_t> words;
  std::uint64_t bits;
};

struct SeedHistogram {
  explicit SeedHistogram(std::size_t n) : counts(n, 0) {}
  std::vector<std::uint64_t> counts;
  std::uint64_t total() const;
};

}  // namespace orvan::protscan
