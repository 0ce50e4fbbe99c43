// The prefilter's frame scan: ambiguity-aware translation of the six frames and the window
// test of each frame against the word index.
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "prefilter.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

constexpr char kCode[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// Bit set of bases (T=1, C=2, A=4, G=8) that a nucleotide letter stands for.
std::uint8_t bases_of(char c) {
  switch (c) {
    case 'A':
      return 4;
    case 'C':
      return 2;
    case 'G':
      return 8;
    case 'T':
    case 'U':
      return 1;
    case 'R':
      return 4 | 8;
    case 'Y':
      return 2 | 1;
    case 'S':
      return 2 | 8;
    case 'W':
      return 4 | 1;
    case 'K':
      return 8 | 1;
    case 'M':
      return 4 | 2;
    case 'B':
      return 2 | 8 | 1;
    case 'D':
      return 4 | 8 | 1;
    case 'H':
      return 4 | 2 | 1;
    case 'V':
      return 4 | 2 | 8;
    default:
      return 15;
  }
}

std::uint8_t complement(std::uint8_t set) {
  std::uint8_t out = 0;
  if (set & 1) out |= 4;  // T -> A
  if (set & 4) out |= 1;  // A -> T
  if (set & 2) out |= 8;  // C -> G
  if (set & 8) out |= 2;  // G -> C
  return out;
}

// The amino acid of three base sets; X when the combinations disagree.
char translate(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  char found = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(a >> i & 1)) continue;
    for (int j = 0; j < 4; ++j) {
      if (!(b >> j & 1)) continue;
      for (int k = 0; k < 4; ++k) {
        if (!(c >> k & 1)) continue;
        // Bit order T, C, A, G is the code's base order 0..3.
        const char aa = kCode[16 * i + 4 * j + k];
        if (found == 0)
          found = aa;
        else if (found != aa)
          return 'X';
      }
    }
  }
  return found;
}

}  // namespace

std::string translate_frame(std::string_view s, int slot) {
  const std::size_t n = s.size();
  const std::size_t t = static_cast<std::size_t>(slot < 3 ? slot : slot - 3);
  std::string out;
  if (n < t + 3) return out;
  out.reserve((n - t) / 3);
  for (std::size_t k = 0; t + 3 * k + 3 <= n; ++k) {
    if (slot < 3) {
      const std::size_t p = t + 3 * k;
      out.push_back(translate(bases_of(s[p]), bases_of(s[p + 1]), bases_of(s[p + 2])));
    } else {
      const std::size_t p = n - 1 - t - 3 * k;
      out.push_back(
          translate(complement(bases_of(s[p])), complement(bases_of(s[p - 1])), complement(bases_of(s[p - 2]))));
    }
  }
  return out;
}

std::optional<std::uint32_t> word_code(std::string_view five) {
  std::uint32_t code = 0;
  for (char c : five.substr(0, 5)) {
    std::uint32_t v;
    if (c == '*')
      v = 26;
    else if (c >= 'A' && c <= 'Z' && c != 'X')
      v = static_cast<std::uint32_t>(c - 'A');
    else
      return std::nullopt;
    code = code * 32 + v;
  }
  return code;
}

std::vector<FrameHits> scan_frames(const Share& share) {
  std::vector<FrameHits> out;
  const auto& index = *share.index;
  for (std::uint64_t item = share.first; item < share.end; item += share.step) {
    FrameHits result;
    result.item = item;
    const SequenceRecord& contig = (*share.contigs)[item / 6];
    const std::string frame = translate_frame(contig.sequence, static_cast<int>(item % 6));
    std::unordered_map<std::uint32_t, std::deque<std::uint32_t>> windows;
    for (std::size_t j = 0; j + 5 <= frame.size(); ++j) {
      auto code = word_code(std::string_view(frame).substr(j, 5));
      if (!code) continue;
      auto it = std::lower_bound(index.begin(), index.end(), WordEntry{*code, 0});
      for (; it != index.end() && it->code == *code; ++it) {
        const std::uint32_t r = it->reference;
        const Decision& d = (*share.decisions)[r];
        if (d.kind != Decision::Kind::Borne) continue;
        const auto width = static_cast<std::uint32_t>(2u * static_cast<std::uint32_t>((*share.lengths)[r]) + 50u);
        if (result.references.count(r)) continue;
        auto& queue = windows[r];
        const auto pos = static_cast<std::uint32_t>(j);
        while (!queue.empty() && pos - queue.front() >= width) queue.pop_front();
        queue.push_back(pos);
        if (static_cast<std::int64_t>(queue.size()) >= d.bound) {
          result.references.insert(r);
          windows.erase(r);
        }
      }
    }
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace orvan::markerhunt::prefilter
