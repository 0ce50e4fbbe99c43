// Edit scripts of gapped alignments, the preliminary blocks a traceback fills one operation
// at a time, and the chunked byte pool of the traceback kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvan::search {

// One edit operation. "Query" is the first sequence of an alignment, "subject" the second.
enum class GapEditOp : std::uint8_t {
  Deletion = 0,      // subject letters against a gap
  Substitution = 3,  // aligned pairs
  Insertion = 6,     // query letters against a gap
  Unset = 8,
};

struct GapEditScript {
  std::vector<GapEditOp> ops;
  std::vector<std::int32_t> counts;

  // n unset operations with count 0.
  static GapEditScript create(std::size_t n);
  GapEditScript dup() const { return *this; }
  // Sum of the counts (32-bit wrap-around).
  std::int32_t total_ops() const;
  std::size_t size() const { return ops.size(); }
  bool operator==(const GapEditScript&) const = default;
};

struct PrelimOp {
  std::int32_t count = 0;
  GapEditOp op = GapEditOp::Unset;
  bool operator==(const PrelimOp&) const = default;
};

// Runs of operations; neighbouring runs never share a code because `add` merges them.
struct GapPrelimEditBlock {
  std::vector<PrelimOp> ops;
  GapEditOp last_code = GapEditOp::Unset;

  static GapPrelimEditBlock create();
  void add(GapEditOp op, std::int32_t count);
  void append(const GapPrelimEditBlock& other);
  void reset() {
    ops.clear();
    last_code = GapEditOp::Unset;
  }
};

// Joins the left block (alignment order) and the right block (far end first) into one
// script; absent when both are empty.
std::optional<GapEditScript> prelim_to_edit_script(const GapPrelimEditBlock& left, const GapPrelimEditBlock& right);

struct StateChunk {
  std::vector<std::uint8_t> buffer;
  std::size_t taken = 0;
};

// Chunks of zero-filled bytes handed out from their start.
struct GapStatePool {
  static constexpr std::size_t kMinChunk = 2097152;
  std::vector<StateChunk> chunks;

  // Reserves length + length/3 bytes; returns (chunk index, offset).
  std::pair<std::size_t, std::size_t> get_state(std::size_t length);
  std::uint8_t* slice_mut(std::size_t chunk, std::size_t offset, std::size_t length);
};

}  // namespace orvan::search
