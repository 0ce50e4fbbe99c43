// The X-drop kernels' rows taken eight cells a group in 256-bit lanes, on processors with AVX2
// (xdrop_lanes_avx2.cpp). The caller checks the processor, runs the row's first cells here and
// takes the cells short of a group of eight in its four-lane and one-cell code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvan::search::detail {

// A traceback byte: the move into the cell (diagonal, vertical doubles it, horizontal clears
// it) and whether each gap entering the cell extends the one before it.
inline constexpr std::uint8_t kMoveDiag = 3, kMoveVert = 6, kMoveHorz = 0;
inline constexpr std::uint8_t kRowGapExtends = 0x10, kColGapExtends = 0x40;

// Whether the X-drop kernels take eight cells a group here: the processor has AVX2 and the
// width is not limited to four (see set_xdrop_lane_limit).
bool xdrop_wide_lanes();

// What a row carries from cell to cell, and the call's best cell.
struct XdropRowState {
  std::int32_t score;    // the diagonal value of the next cell
  std::int32_t row_gap;  // the horizontal gap entering the next cell
  std::int32_t first, last, best, best_a, best_b;
};

// Cells bi.. of row ai in groups of eight while a whole group lies before row_end; returns the
// first cell not taken. `cells` holds (score, vertical gap) pairs; `mrow` the row's pair scores
// by column letter, `readable` of them readable from it. Small letters: every letter the row
// reads is below 32, so that the pair scores come from the row's first 32 held in registers.
// `trace`, when not null, gets each cell's traceback byte at trace[cell - trace_from].
std::int32_t xdrop_row_avx2(std::int32_t* cells, std::int32_t bi, std::int32_t row_end, const std::int32_t* mrow,
                            std::size_t readable, bool small_letters, const std::uint8_t* col_letters, std::int32_t ai,
                            std::int32_t goe, std::int32_t gap_extend, std::int32_t x, XdropRowState& state);
std::int32_t xdrop_trace_row_avx2(std::int32_t* cells, std::int32_t bi, std::int32_t row_end, const std::int32_t* mrow,
                                  std::size_t readable, bool small_letters, const std::uint8_t* col_letters,
                                  std::int32_t ai, std::int32_t goe, std::int32_t gap_extend, std::int32_t x,
                                  XdropRowState& state, std::uint8_t* trace, std::size_t trace_from);

}  // namespace orvan::search::detail
