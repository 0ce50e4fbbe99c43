/*
 * Stores alignment edits as runs of one operation and a count, and hands out byte ranges from
 * pooled chunks. Runs are gathered in preliminary blocks, and prelim_to_edit_script joins two of
 * these into one script. The pool works apart from that: get_state returns a chunk index and
 * offset, which slice_mut turns into a pointer.
 */
#include "orvan/search/align/edit_script.hpp"

#include <stdexcept>

namespace orvan::search {

GapEditScript GapEditScript::create(std::size_t n) {
  GapEditScript s;
  s.ops.assign(n, GapEditOp::Unset);
  s.counts.assign(n, 0);
  return s;
}

// Adds in unsigned arithmetic, so a sum beyond the int32 range wraps instead of being undefined.
std::int32_t GapEditScript::total_ops() const {
  std::uint32_t sum = 0;
  for (std::int32_t c : counts) sum += static_cast<std::uint32_t>(c);
  return static_cast<std::int32_t>(sum);
}

GapPrelimEditBlock GapPrelimEditBlock::create() {
  GapPrelimEditBlock b;
  b.ops.reserve(100);
  return b;
}

// Extends the last run when the operation repeats, so neighbouring entries differ. Zero counts are
// dropped.
void GapPrelimEditBlock::add(GapEditOp op, std::int32_t count) {
  if (count == 0) return;
  if (op == last_code && !ops.empty()) {
    ops.back().count += count;
  } else {
    last_code = op;
    ops.push_back({count, op});
  }
}

void GapPrelimEditBlock::append(const GapPrelimEditBlock& other) {
  for (const PrelimOp& p : other.ops) add(p.op, p.count);
}

// The blocks meet at their last entries, so left is copied as it stands and right is reversed.
// Left S5 I1 S3 and right S4 D2 S6 share the operation where they meet and give S5 I1 S9 D2 S4.
// Two empty blocks give nullopt.
std::optional<GapEditScript> prelim_to_edit_script(const GapPrelimEditBlock& left, const GapPrelimEditBlock& right) {
  const std::size_t nl = left.ops.size(), nr = right.ops.size();
  if (nl == 0 && nr == 0) return std::nullopt;
  const bool merge = nl > 0 && nr > 0 && right.ops.back().op == left.ops.back().op;
  GapEditScript s = GapEditScript::create(nl + nr - (merge ? 1 : 0));
  std::size_t out = 0;
  for (const PrelimOp& p : left.ops) {
    s.ops[out] = p.op;
    s.counts[out] = p.count;
    ++out;
  }
  if (nr == 0) return s;
  std::size_t i = nr;
  if (merge) {
    s.counts[out - 1] += right.ops.back().count;
    --i;
  }
  while (i > 0) {
    --i;
    s.ops[out] = right.ops[i].op;
    s.counts[out] = right.ops[i].count;
    ++out;
  }
  return s;
}

// Reserves a third more than asked, first fit: length 300 takes 400 bytes, and a new chunk has 533
// or kMinChunk, whichever is larger. Reused bytes keep their old contents.
std::pair<std::size_t, std::size_t> GapStatePool::get_state(std::size_t length) {
  const std::size_t need = length + length / 3;
  const std::size_t chunk_size = std::max(need + need / 3, kMinChunk);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    StateChunk& c = chunks[i];
    if (c.buffer.size() - c.taken >= need) {
      const std::size_t off = c.taken;
      c.taken += need;
      return {i, off};
    }
    // Nothing is taken from this chunk, so its buffer can be replaced by a larger one.
    if (c.taken == 0) {
      c.buffer.assign(chunk_size, 0);
      c.taken = need;
      return {i, 0};
    }
  }
  chunks.push_back(StateChunk{std::vector<std::uint8_t>(chunk_size, 0), need});
  return {chunks.size() - 1, 0};
}

std::uint8_t* GapStatePool::slice_mut(std::size_t chunk, std::size_t offset, std::size_t length) {
  // Comparing length with the space left avoids the overflow that offset + length could have.
  if (chunk >= chunks.size() || offset > chunks[chunk].buffer.size() || length > chunks[chunk].buffer.size() - offset)
    throw std::out_of_range("state pool slice outside its chunk");
  return chunks[chunk].buffer.data() + offset;
}

}  // namespace orvan::search
