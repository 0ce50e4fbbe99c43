// The prefilter's frame scan: ambiguity-aware translation of the six frames and the window
// test of each frame against the word index.
#include <algorithm>
#include <bit>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "orvan/base/genetic_code.hpp"
#include "orvan/base/nucleotide.hpp"
#include "prefilter.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

constexpr std::string_view kCode = base::kStandardCode.amino_acids;

// Bit set of bases (T=1, C=2, A=4, G=8) that a nucleotide letter stands for: the shared 4-bit
// code in this order; lower case and any other byte stand for all four.
std::uint8_t bases_of(char c) {
  const std::uint8_t code = base::nucleotide::kFourBit[static_cast<unsigned char>(c)];
  if (code == 0 || (c >= 'a' && c <= 'z')) return 15;
  return static_cast<std::uint8_t>((code & 1 ? 4 : 0) | (code & 2 ? 2 : 0) | (code & 4 ? 8 : 0) | (code & 8 ? 1 : 0));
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
char translate_sets(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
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

// Every codon of base sets translated once: 16 x 16 x 16 entries, and the base set of every byte
// (forward and complemented), so that a frame is translated by lookups.
struct Tables {
  char codon[4096];
  std::uint8_t forward[256], reverse[256];
  Tables() {
    for (int a = 1; a < 16; ++a) {
      for (int b = 1; b < 16; ++b) {
        for (int c = 1; c < 16; ++c) {
          codon[a << 8 | b << 4 | c] =
              translate_sets(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
        }
      }
    }
    for (int x = 0; x < 256; ++x) {
      forward[x] = bases_of(static_cast<char>(x));
      reverse[x] = complement(forward[x]);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// The 5-bit value of a residue in a word code; 32 for residues that end a word (X and others).
std::uint32_t residue_value(char c) {
  if (c == '*') return 26;
  if (c >= 'A' && c <= 'Z' && c != 'X') return static_cast<std::uint32_t>(c - 'A');
  return 32;
}

}  // namespace

std::string translate_frame(std::string_view s, int slot) {
  const Tables& t = tables();
  const std::size_t n = s.size();
  const std::size_t first = static_cast<std::size_t>(slot < 3 ? slot : slot - 3);
  std::string out;
  if (n < first + 3) return out;
  const std::size_t codons = (n - first) / 3;
  out.resize(codons);
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  if (slot < 3) {
    for (std::size_t k = 0, p = first; k < codons; ++k, p += 3) {
      out[k] = t.codon[t.forward[bytes[p]] << 8 | t.forward[bytes[p + 1]] << 4 | t.forward[bytes[p + 2]]];
    }
  } else {
    for (std::size_t k = 0, p = n - 1 - first; k < codons; ++k, p -= 3) {
      out[k] = t.codon[t.reverse[bytes[p]] << 8 | t.reverse[bytes[p - 1]] << 4 | t.reverse[bytes[p - 2]]];
    }
  }
  return out;
}

std::optional<std::uint32_t> word_code(std::string_view five) {
  std::uint32_t code = 0;
  for (char c : five.substr(0, 5)) {
    const std::uint32_t v = residue_value(c);
    if (v == 32) return std::nullopt;
    code = code * 32 + v;
  }
  return code;
}

std::vector<std::uint64_t> present_codes(const std::vector<WordEntry>& index) {
  std::vector<std::uint64_t> bits((1u << 25) / 64, 0);
  for (const WordEntry& e : index) bits[e.code >> 6] |= std::uint64_t{1} << (e.code & 63);
  return bits;
}

WordDirectory WordDirectory::of(const std::vector<WordEntry>& index) {
  WordDirectory d;
  d.bits = present_codes(index);
  d.before.resize(d.bits.size());
  std::uint32_t count = 0;
  for (std::size_t w = 0; w < d.bits.size(); ++w) {
    d.before[w] = count;
    count += static_cast<std::uint32_t>(std::popcount(d.bits[w]));
  }
  d.starts.reserve(std::size_t{count} + 1);
  for (std::size_t i = 0; i < index.size(); ++i)
    if (i == 0 || index[i].code != index[i - 1].code) d.starts.push_back(static_cast<std::uint32_t>(i));
  d.starts.push_back(static_cast<std::uint32_t>(index.size()));
  return d;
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
    // The word code rolls along the frame; `valid` counts the residues since the last one that
    // has no value, so a word has a code once five in a row have one.
    std::uint32_t code = 0, valid = 0;
    // The codes' bit set is larger than the caches: the word a few residues on is fetched ahead
    // (a residue without a value only makes that fetch useless).
    constexpr std::size_t kAhead = 16;
    std::uint32_t ahead = 0;
    for (std::size_t i = 0; i < std::min(kAhead, frame.size()); ++i)
      ahead = (ahead << 5 | residue_value(frame[i])) & 0x1FFFFFFu;
    for (std::size_t i = 0; i < frame.size(); ++i) {
      if (share.directory && i + kAhead < frame.size()) {
        ahead = (ahead << 5 | residue_value(frame[i + kAhead])) & 0x1FFFFFFu;
        __builtin_prefetch(share.directory->bits.data() + (ahead >> 6));
      }
      const std::uint32_t v = residue_value(frame[i]);
      if (v == 32) {
        valid = 0;
        continue;
      }
      code = ((code << 5) | v) & 0x1FFFFFFu;
      if (++valid < 5) continue;
      auto it = index.begin(), last = index.end();
      if (share.directory) {
        const auto [first, end] = share.directory->range(code);
        if (first == end) continue;
        it += first;
        last = index.begin() + end;
      } else {
        if (share.present && !((*share.present)[code >> 6] >> (code & 63) & 1)) continue;
        it = std::lower_bound(index.begin(), index.end(), WordEntry{code, 0});
      }
      const std::size_t j = i - 4;
      for (; it != last && it->code == code; ++it) {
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
