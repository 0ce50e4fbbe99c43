// Recognises near-identical query and subject ranges (isolated mismatches and short gaps
// tolerated) so that the traceback can spare such a subject its low-complexity masking.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvan::search {

// Words of eight residues at every query position, five bits a residue; none below 8.
std::optional<std::vector<std::uint64_t>> create_word_array(std::span<const std::uint8_t> query);

struct NearExtension {
  std::int32_t identical = 0;
  std::int32_t q_ext = 0;
  std::int32_t s_ext = 0;
  std::int32_t align_len = 0;
  bool operator==(const NearExtension&) const = default;
};

NearExtension extend_right(std::span<const std::uint8_t> query, std::int32_t q_start, std::int32_t q_len,
                           std::span<const std::uint8_t> subject, std::int32_t s_start, std::int32_t s_len);
NearExtension extend_left(std::span<const std::uint8_t> query, std::int32_t q_start, std::int32_t q_len,
                          std::span<const std::uint8_t> subject, std::int32_t s_start, std::int32_t s_len);

// True when more than 95 % of the shorter of [q_off, q_end) and [s_off, s_end) is identical.
bool test_near_identical(std::span<const std::uint8_t> query, std::int32_t q_off, std::int32_t q_end,
                         std::span<const std::uint8_t> subject, std::int32_t s_off, std::int32_t s_end,
                         const std::optional<std::vector<std::uint64_t>>& words);

}  // namespace orvan::search
