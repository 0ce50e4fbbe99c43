// Masking of protein sequences before seeds are taken: the tantan repeat masker (short-period
// repeats) and the low-complexity filter applied to a sequence.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orvan/protscan/seg.hpp"

namespace orvan::protscan {

// A set of masking algorithms.
struct MaskingAlgo {
  static constexpr std::uint32_t NONE = 0, TANTAN = 1, SEG = 2, MOTIF = 4;
  std::uint32_t bits = 0;
  bool operator==(const MaskingAlgo&) const = default;
  // "TANTAN | SEG", unnamed bits as "0x.." after the names; empty for the empty set.
  std::string to_string() const;
  // The same form; base::Error on an empty segment, an unknown name or bad hexadecimal digits.
  static MaskingAlgo parse(std::string_view text);
};

struct TantanParams {
  float repeat_prob = 0.005f;
  float repeat_end_prob = 0.05f;
  float repeat_growth = 1.0f / 0.9f;  // the reciprocal of the offset decay
  float min_mask_prob = 0.9f;
  std::int32_t max_repeat_offset = 50;
  bool unused_flag = false;
};

struct MaskCounts {
  std::uint64_t tantan = 0, seg = 0, motif = 0;
  bool operator==(const MaskCounts&) const = default;
};

using LikelihoodRatios = std::array<std::array<float, 26>, 26>;

namespace tantan {
enum class MaskMode : std::uint8_t { Record = 0, ReplaceWithX = 1, MarkBit = 2 };
// Masks the positions whose repeat posterior reaches min_mask_prob; returns them ascending.
std::vector<std::int32_t> mask(std::span<std::int8_t> letters, const LikelihoodRatios& ratios,
                               const TantanParams& params, MaskMode mode);
// tantan with every ratio 1.0 and mode ReplaceWithX; returns the count.
std::size_t mask_sequence(std::span<std::int8_t> letters);
}  // namespace tantan

class Masking {
 public:
  Masking();
  // Replaces masked letters with X; MOTIF is not applied here.
  MaskCounts mask(std::span<std::int8_t> letters, MaskingAlgo algo) const;
  // tantan marking bit 7 of each masked letter; returns the number of masked positions.
  std::size_t mask_bit(std::span<std::int8_t> letters) const;

  const LikelihoodRatios& likelihood_ratios() const { return ratios_; }
  const TantanParams& tantan_params() const { return tantan_; }

 private:
  LikelihoodRatios ratios_{};
  SegSettings seg_;
  TantanParams tantan_;
};

namespace motifs {
// Eight letter codes packed into one key, letter 0 in the lowest byte.
using MotifSet = std::unordered_set<std::uint64_t>;
// The key of an eight-letter text: the 20 standard amino acids as A 0, R 1, N 2, ... V 19; any
// other character 23.
std::uint64_t motif_key(std::string_view eight_letters);
// The set of the given eight-letter entries.
MotifSet motif_table(std::span<const std::string_view> entries);
// Every window of eight letters (as it stands when reached, earlier replacements and mark bits
// included) found in the set has its letters replaced by X; returns the number of letters changed.
std::size_t mask_motifs(std::span<std::int8_t> letters, const MotifSet& set);
}  // namespace motifs

namespace masking {
MaskCounts mask_seqs(std::vector<std::vector<std::int8_t>>& sequences, const Masking& masking, MaskingAlgo algo);
}

}  // namespace orvan::protscan
