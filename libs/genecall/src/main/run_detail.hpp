// Working state of one run and the per-sequence gene finding, shared by the run and its tests.
#pragma once

#include <vector>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {

struct Workspace {
  std::vector<std::uint8_t> seq = std::vector<std::uint8_t>(kPackedBytes, 0);
  std::vector<std::uint8_t> unk = std::vector<std::uint8_t>(kUnknownBytes, 0);
  std::vector<std::uint8_t> rseq = std::vector<std::uint8_t>(kPackedBytes, 0);
  std::vector<Mask> masks;
  std::vector<Node> nodes;
  std::int64_t used = 0;   // most bases any read has set
  std::int64_t rused = 0;  // bases of the last reverse complement

  Workspace() { nodes.reserve(100000); }
  // Zeroes what earlier reads set and empties the mask list.
  void clear_for_read();
  // The reverse complement of the first len bases into rseq.
  void reverse(std::int64_t len);
  Packed fwd() const { return packed_view(seq); }
  Packed rev() const { return packed_view(rseq); }
};

std::vector<std::uint8_t> make_rseq(const std::vector<std::uint8_t>& seq, const std::vector<std::uint8_t>& unk,
                                    std::uint64_t len, double gc);
void find_genes_single(Workspace& w, std::int64_t len, const TrainingInfo& model, bool closed, std::vector<Gene>& genes,
                       std::int32_t counter);
// Returns the index of the chosen built-in model.
std::size_t find_genes_meta(Workspace& w, std::int64_t len, double gc, const std::vector<MetagenomicBin>& bins,
                            bool closed, std::vector<Gene>& genes, std::int32_t counter);

}  // namespace orvan::genecall
