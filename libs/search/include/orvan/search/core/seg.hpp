// SEG: low-complexity segments of protein sequences (NCBIstdaa codes), and the masking of
// translated frames with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "orvan/search/core/dust.hpp"

namespace orvan::search {

struct SegParameters {
  std::ptrdiff_t window = 12;
  double low_cut = 2.2;
  double high_cut = 2.5;
  std::ptrdiff_t max_trim = 50;
  std::ptrdiff_t max_ambiguous = 2;
  bool merge_overlaps = false;

  // Window below 1 becomes 12; a negative low cut 0; the high cut at least the low cut.
  static SegParameters from_triplet(std::int32_t window, double low_cut, double high_cut);
};

// Segments (first, last), both inclusive, in increasing order of their first residue.
std::vector<Interval> seg_sequence(std::span<const std::uint8_t> seq, SegParameters params);

// The final pass of seg_sequence when `merge_overlaps` is set: segments sharing a residue
// are merged; the outer ends are clamped to the sequence.
std::vector<Interval> seg_merge_overlaps(std::span<const Interval> segs, std::size_t seq_len);

// Maximal runs of unmasked positions (mask byte 0) as inclusive (first, last) pairs.
std::vector<Interval> complement_mask(std::span<const std::uint8_t> mask);

// Masks one translated frame (a zero byte, the residues, a zero byte): residues of SEG
// segments become X (21). Also returns the unmasked stretches in frame coordinates
// (the leading zero byte is position 0).
struct MaskedFrame {
  std::vector<std::uint8_t> frame;
  std::vector<Interval> unmasked;
};
MaskedFrame mask_frame_seg(std::span<const std::uint8_t> frame, std::int32_t window,
                           double low_cut, double high_cut);

// Entropy in bits of a window's residues (exposed for tests): |sum n log2(n/N)| / N over
// the counts of the 20 unambiguous residues.
double seg_entropy(std::span<const std::uint8_t> residues);

}  // namespace orvan::search
