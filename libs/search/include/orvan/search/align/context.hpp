// The per-worker work space of the gapped-alignment kernels and the X-drop helpers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvan/search/align/edit_script.hpp"

namespace orvan::search {

// Minus infinity of the alignment kernels.
inline constexpr std::int32_t kMinusInf = -1073741824;

struct LsearchGapDP {
  std::int32_t score = kMinusInf;
  std::int32_t gap_score = kMinusInf;  // best score ending with a gap consuming row letters
};

struct GapAlignContext {
  std::vector<LsearchGapDP> cells;
  GapPrelimEditBlock prelim_first = GapPrelimEditBlock::create();
  GapPrelimEditBlock prelim_second = GapPrelimEditBlock::create();
  GapStatePool state_pool;
  std::optional<GapEditScript> stored_script;
  std::int32_t x_dropoff = 0;
  std::array<std::int32_t, 7> result_fields{};

  static GapAlignContext create(std::size_t cell_count, std::int32_t x_dropoff);
  // X-drop below 1 becomes 3 × max(open + extend, −penalty); never below open + extend.
  static GapAlignContext new_from_scoring(std::int32_t gap_open, std::int32_t gap_extend, std::int32_t penalty,
                                          std::int32_t x_dropoff);

  // Grows `cells` to max(2 × count, count + 100) when shorter than count.
  void ensure_dp_capacity(std::size_t count);
  void reset_for_alignment();
  void reset();
};

// 3 × max(−penalty, open + extend).
std::int32_t xdrop_default(std::int32_t penalty, std::int32_t gap_open, std::int32_t gap_extend);
// Every cell from `start` on holds the sentinel score.
bool verify_xdrop_sentinel(std::span<const LsearchGapDP> cells, std::size_t start);

}  // namespace orvan::search
