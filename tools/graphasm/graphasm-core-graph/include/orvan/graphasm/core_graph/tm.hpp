// The data the assembler's graph carries: edges hold a shared sequence view and two coverages;
// vertices hold nothing. An edge's length in (K+1)-mers is its sequence's less K: every edge the
// assembler makes holds K + length bases, so the record keeps no copy of it (32 bytes, not 40).
#pragma once

#include <cstdint>
#include <span>
#include <tuple>

#include "orvan/graphasm/core_types/sequence.hpp"

namespace orvan::graphasm::core_graph {

struct TE {
  core_types::Sequence sequence;  // K + length bases
  std::uint32_t raw_coverage = 0;
  std::uint32_t flanking_coverage = 0;

  std::uint32_t get_raw_coverage() const { return raw_coverage; }
  void set_raw_coverage(std::uint32_t c) { raw_coverage = c; }
  std::uint32_t get_flanking_coverage() const { return flanking_coverage; }
  void set_flanking_coverage(std::uint32_t c) { flanking_coverage = c; }
};

// A vertex's data: none. The word vertices once held was never read, and it was a fifth of every
// vertex record; the callers' values (0, a split's position) are taken and dropped.
struct SansDonnee {
  constexpr SansDonnee() = default;
  constexpr SansDonnee(std::uint64_t) {}
};

class TM {
 public:
  using EdgeData = TE;
  using VertexData = SansDonnee;

  explicit TM(std::uint64_t k) : k_(k) {}
  std::uint64_t k() const { return k_; }
  // (K+1)-mers: 0 for an edge without a whole window (the empty one of a few tests).
  std::uint64_t length(const TE& d) const { return d.sequence.len() > k_ ? d.sequence.len() - k_ : 0; }

  // The reverse-complement view of the same buffer (unless GASM_CONJ_SEQ is exactly "0").
  TE conjugate_edge(const TE& d) const;
  bool is_self_conjugate(const TE& d) const;
  // One overlap per junction; 0 (or a missing entry) means K.
  TE merge_data(std::span<const TE* const> datas, std::span<const std::uint64_t> overlaps) const;
  // (vertex data, first part, second part) of a split at (K+1)-mer position p.
  std::tuple<std::uint64_t, TE, TE> split_data(const TE& d, std::uint64_t p, bool self_conjugate) const;
  TE glue_data(const TE& glued, const TE& kept) const;

 private:
  std::uint64_t k_;
};

}  // namespace orvan::graphasm::core_graph
