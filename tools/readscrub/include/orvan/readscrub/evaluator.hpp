// Adapter auto-detection from the first reads of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/readscrub/options.hpp"

namespace orvan::readscrub::evaluator {

// The adapter of in2 (read2) or in1; empty when none is found. Input faults end the program.
std::string detect_adapter(const Options& options, bool read2);
// The same, with an input fault thrown as InputError instead.
std::string detect_adapter_or_throw(const Options& options, bool read2);

// The sequences of the first reads of an input, packed in large blocks: a string per read would
// cost an allocation, and its header, per read. A block is never grown (which would copy what it
// holds); a read that does not fit starts the next one.
class Sequences {
 public:
  // Room for `reads` reads and `bases` bases taken up front (address space: pages are used as filled).
  void reserve(std::size_t reads, std::size_t bases);
  void push_back(std::string_view seq);
  std::size_t size() const { return reads_.size(); }
  std::string_view operator[](std::size_t i) const { return reads_[i]; }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;
  std::vector<std::string_view> reads_;
};

// Seed occurrences held at once (8 bytes each): beyond it each seed's are gathered by a scan of
// their own, and a seed with more than this grows its extension trees from a scan instead.
inline constexpr std::uint64_t kMaxGathered = 4u << 20;
// The same over sequences already in memory (the first reads of an input).
std::string detect_adapter_in(const Sequences& seqs, std::int32_t trim_tail1,
                              std::uint64_t max_gathered = kMaxGathered);

// The 10-mer key at `pos` (A=0, T=1, C=2, G=3, first base highest); none for other bytes.
std::optional<std::uint32_t> seq_to_int(std::string_view seq, std::size_t pos, bool rolling, std::uint32_t previous);
std::string int_to_seq(std::uint32_t key);
// The first known adapter that `assembled` begins with.
std::optional<std::string> match_known_adapter(std::string_view assembled);

}  // namespace orvan::readscrub::evaluator
