// The masking context and the set of masking algorithms with its text form.
#include "orvan/protscan/masking.hpp"

#include <cmath>
#include <cstdio>

#include "orvan/base/error.hpp"
#include "orvan/protscan/score_matrix.hpp"

namespace orvan::protscan {

namespace {
// Converts a set of masking flags to text and back, and applies the chosen maskers to encoded
// sequences in place. The context computes its likelihood ratios once, on construction, and every
// later call reads them. When both are requested, TANTAN runs before SEG, so SEG works on letters
// that may already be masked and its count leaves those out.
constexpr std::pair<std::uint32_t, std::string_view> kAlgoNames[] = {
    {MaskingAlgo::TANTAN, "TANTAN"}, {MaskingAlgo::SEG, "SEG"}, {MaskingAlgo::MOTIF, "MOTIF"}};

std::string_view trim(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
}  // namespace

std::string MaskingAlgo::to_string() const {
  std::string out;
  // Bits without a name stay in rest and are written as one hex number, so parse can restore them.
  // An empty set gives an empty string, which parse also accepts.
  std::uint32_t rest = bits;
  for (const auto& [flag, name] : kAlgoNames) {
    if ((bits & flag) == 0) continue;
    if (!out.empty()) out += " | ";
    out += name;
    rest &= ~flag;
  }
  if (rest != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", rest);
    if (!out.empty()) out += " | ";
    out += hex;
  }
  return out;
}

MaskingAlgo MaskingAlgo::parse(std::string_view text) {
  MaskingAlgo algo;
  text = trim(text);
  if (text.empty()) return algo;
  while (true) {
    const auto bar = text.find('|');
    const std::string_view segment = trim(text.substr(0, bar));
    // Blank text means no flags, but a blank between bars or after the last one is an error, as in
    // "SEG |".
    if (segment.empty()) throw base::Error("empty masking algorithm name");
    bool named = false;
    for (const auto& [flag, name] : kAlgoNames)
      if (segment == name) algo.bits |= flag, named = true;
    if (segment == "NONE") named = true;
    if (!named) {
      if (segment.size() <= 2 || segment.substr(0, 2) != "0x")
        throw base::Error("unknown masking algorithm: " + std::string(segment));
      std::uint32_t v = 0;
      for (char c : segment.substr(2)) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        // Checking v before the multiplication keeps it within 32 bits: 0xFFFFFFFF passes, while a
        // ninth significant digit throws.
        if (d < 0 || v > 0x0FFFFFFFu) throw base::Error("bad masking algorithm bits: " + std::string(segment));
        v = v * 16 + static_cast<std::uint32_t>(d);
      }
      algo.bits |= v;
    }
    if (bar == std::string_view::npos) break;
    text = text.substr(bar + 1);
  }
  return algo;
}

Masking::Masking() {
  const auto& scores = get_matrix("").scores;
  for (int i = 0; i < kMatrixLetters; ++i)
    for (int j = 0; j < kMatrixLetters; ++j)
      ratios_[i][j] = std::exp(static_cast<float>(scores[i * kMatrixLetters + j]) * 0.324032f);
  seg_.enabled = true;
}

MaskCounts Masking::mask(std::span<std::int8_t> letters, MaskingAlgo algo) const {
  MaskCounts counts;
  if (algo.bits & MaskingAlgo::TANTAN)
    counts.tantan = tantan::mask(letters, ratios_, tantan_, tantan::MaskMode::ReplaceWithX).size();
  if (algo.bits & MaskingAlgo::SEG) {
    const std::vector<std::int8_t> copy(letters.begin(), letters.end());
    const auto len = static_cast<std::int32_t>(letters.size());
    for (const SeqInterval& iv : seg_sequence(copy, seg_)) {
      // iv.end is inclusive, and both ends are clamped: 5 to 9 in a sequence of 8 letters masks 5,
      // 6 and 7.
      for (std::int32_t i = std::max(iv.start, 0); i < std::min(iv.end + 1, len); ++i) {
        if (letters[i] != 23) {
          letters[i] = 23;
          ++counts.seg;
        }
      }
    }
  }
  return counts;
}

// Sets the high bit of each repeat letter instead of replacing it, so the letter code stays
// readable in the low bits.
std::size_t Masking::mask_bit(std::span<std::int8_t> letters) const {
  return tantan::mask(letters, ratios_, tantan_, tantan::MaskMode::MarkBit).size();
}

MaskCounts masking::mask_seqs(std::vector<std::vector<std::int8_t>>& sequences, const Masking& masking,
                              MaskingAlgo algo) {
  MaskCounts total;
  for (auto& s : sequences) {
    const MaskCounts c = masking.mask(s, algo);
    total.tantan += c.tantan;
    total.seg += c.seg;
    total.motif += c.motif;
  }
  return total;
}

}  // namespace orvan::protscan
