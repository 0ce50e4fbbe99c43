// Settings of the long-sequence mapper: how targets are sketched and how queries are mapped.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orvan::anchormap {

struct IndexOptions {
  int32_t k = 15;
  int32_t w = 10;
  int32_t flags = 0;  // bit 0: homopolymer-compressed sketching
};

inline constexpr uint64_t FLAG_NO_SELF_DIAGONAL = 0x1;
inline constexpr uint64_t FLAG_ONE_WAY_PAIRS = 0x2;
inline constexpr uint64_t FLAG_CIGAR = 0x4;
inline constexpr uint64_t FLAG_OUT_CG = 0x20;
inline constexpr uint64_t FLAG_OUT_CS = 0x40;
inline constexpr uint64_t FLAG_SPLICE = 0x80;
inline constexpr uint64_t FLAG_CS_LONG = 0x800;
inline constexpr uint64_t FLAG_SR_MODE = 0x1000;
inline constexpr uint64_t FLAG_FORWARD_ONLY = 0x100000;
inline constexpr uint64_t FLAG_REVERSE_ONLY = 0x200000;
inline constexpr uint64_t FLAG_ALL_CHAINS = 0x800000;
inline constexpr uint64_t FLAG_NO_END_FILTER = 0x10000000;
inline constexpr uint64_t FLAG_HARD_MASK_LEVEL = 0x20000000;
inline constexpr uint64_t FLAG_RMQ = 0x80000000;
inline constexpr uint64_t FLAG_QUERY_STRAND = 0x100000000;

struct MapOptions {
  uint64_t flags = 0;
  int64_t max_dp_cells = 100000000;
  int32_t seed = 11;
  int32_t band_width = 500;
  int32_t long_band_width = 20000;
  int32_t max_gap = 5000;
  int32_t max_gap_ref = -1;
  int32_t max_fragment_len = 0;
  int32_t max_chain_skip = 25;
  int32_t max_chain_iter = 5000;
  int32_t min_anchor_count = 3;
  int32_t min_chain_score = 40;
  float chain_gap_scale = 0.8f;
  float chain_skip_scale = 0.0f;
  int32_t rmq_size_cap = 100000;
  int32_t rmq_inner_dist = 1000;
  float mask_level = 0.5f;
  int32_t mask_len = 2147483647;
  float secondary_ratio = 0.8f;
  int32_t max_secondary = 5;
  int32_t match_score = 2;
  int32_t mismatch_penalty = 4;
  int32_t gap_open = 4;
  int32_t gap_ext = 2;
  int32_t gap_open2 = 24;
  int32_t gap_ext2 = 1;
  int32_t transition_penalty = 0;
  int32_t ambiguous_penalty = 1;
  int32_t zdrop = 400;
  int32_t end_bonus = -1;
  int32_t min_local_score = 80;
  int32_t min_dp_length = 200;
  float max_clip_ratio = 1.0f;
  int32_t max_seed_occ = 0;
};

// The one recoverable error of the library: a preset name that is not known.
struct OptError {
  enum class Kind { UnknownPreset };
  Kind kind = Kind::UnknownPreset;
  std::string name;
  friend bool operator==(const OptError&, const OptError&) = default;
};

std::ostream& operator<<(std::ostream& os, const OptError& e);

// Without a name: resets both records to the defaults. With a name: writes that preset's
// changes over whatever the records hold. Returns the error for an unknown name.
std::optional<OptError> set_opt(std::optional<std::string_view> preset, IndexOptions& io, MapOptions& mo);

}  // namespace orvan::anchormap
