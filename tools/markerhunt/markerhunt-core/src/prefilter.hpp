// The hit prefilter: which (contig frame, reference protein) pairs the translated search
// compares, from five-residue words shared within a window.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "report.hpp"

namespace orvan::markerhunt {

// (contig identifier, frame 1..3 or -1..-3) -> reference ordinals to search there. Ordered so
// that it passes unchanged to the translated search's restriction.
using FrameSelection = std::map<std::pair<std::string, std::int8_t>, std::unordered_set<std::uint32_t>>;

namespace prefilter {

struct SequenceRecord {
  std::string header;
  std::string sequence;  // upper-case, white space dropped
};

struct Decision {
  enum class Kind : std::uint8_t { Jamais, Toujours, Borne } kind = Kind::Toujours;
  std::int64_t bound = 0;
};

struct WordEntry {
  std::uint32_t code, reference;
  auto operator<=>(const WordEntry&) const = default;
};

struct FrameHits {
  std::uint64_t item = 0;
  std::unordered_set<std::uint32_t> references;
};

// The index's word codes as a directory: one bit per code, the count of codes before each word
// of bits and where each code's entries start in the sorted index, so that a frame's word finds
// its entries with three reads instead of a binary search through the whole index.
struct WordDirectory {
  std::vector<std::uint64_t> bits;
  std::vector<std::uint32_t> before;
  std::vector<std::uint32_t> starts;  // per code held, in code order; then the index's size

  static WordDirectory of(const std::vector<WordEntry>& index);
  // The entries [first, last) of the sorted index that hold `code`; empty when none does.
  std::pair<std::uint32_t, std::uint32_t> range(std::uint32_t code) const {
    const std::uint64_t word = bits[code >> 6];
    const std::uint64_t below = (std::uint64_t{1} << (code & 63)) - 1;
    if (!(word >> (code & 63) & 1)) return {0, 0};
    const std::uint32_t rank = before[code >> 6] + static_cast<std::uint32_t>(std::popcount(word & below));
    return {starts[rank], starts[rank + 1]};
  }
};

struct Share {
  const std::vector<SequenceRecord>* contigs;
  const std::vector<WordEntry>* index;
  const std::vector<Decision>* decisions;
  const std::vector<std::uint64_t>* lengths;
  std::uint64_t first, end, step;
  // Optional: one bit per word code, set for the codes the index holds (a quick miss test).
  const std::vector<std::uint64_t>* present = nullptr;
  // Optional: the directory of the index's codes; when given, `present` is not read.
  const WordDirectory* directory = nullptr;
};

// The bit set of the index's word codes, for Share::present.
std::vector<std::uint64_t> present_codes(const std::vector<WordEntry>& index);

std::vector<SequenceRecord> read_fasta(const std::filesystem::path& path);
std::string translate_frame(std::string_view sequence, int slot);
std::optional<std::uint32_t> word_code(std::string_view five);
std::vector<FrameHits> scan_frames(const Share& share);
// The bound for identity `identity` on a reference of `length` residues at coverage `coverage`.
Decision decide_bound(std::uint64_t length, double identity, double coverage);

FrameSelection run(const std::filesystem::path& contigs, const std::filesystem::path& references,
                   const std::filesystem::path& folder, const ReportSettings& settings, std::uint64_t threads);

}  // namespace prefilter
}  // namespace orvan::markerhunt
