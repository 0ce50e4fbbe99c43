// Working state of one run and the per-sequence gene finding, shared by the run and its tests.
#pragma once

#include <cstdlib>
#include <new>
#include <vector>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {

// A zeroed byte array from calloc: large ones come as untouched zero pages, so a run on small
// contigs pays only for the pages it uses.
class ZeroBytes {
 public:
  explicit ZeroBytes(std::size_t n) : p_(static_cast<std::uint8_t*>(std::calloc(n, 1))), n_(n) {
    if (!p_) throw std::bad_alloc();
  }
  ~ZeroBytes() { std::free(p_); }
  ZeroBytes(const ZeroBytes&) = delete;
  ZeroBytes& operator=(const ZeroBytes&) = delete;
  std::uint8_t* data() const { return p_; }
  std::size_t size() const { return n_; }
  std::uint8_t& operator[](std::size_t i) const { return p_[i]; }
  Packed packed() const { return Packed{p_, static_cast<std::int64_t>(n_) * 4}; }

 private:
  std::uint8_t* p_;
  std::size_t n_;
};

struct Workspace {
  ZeroBytes seq{kPackedBytes};
  ZeroBytes unk{kUnknownBytes};
  ZeroBytes rseq{kPackedBytes};
  std::vector<Mask> masks;
  std::vector<Node> nodes;
  std::vector<Node> best_nodes;  // meta mode: the best model's scored nodes so far
  std::int64_t used = 0;         // most bases a read has set since the arrays were last cleared
  std::int64_t rused = 0;        // bases of the last reverse complement

  Workspace() { nodes.reserve(100000); }
  // Zeroes what the reads since the last clearing set and empties the mask list.
  void clear_for_read();
  // The reverse complement of the first len bases into rseq.
  void reverse(std::int64_t len);
  Packed fwd() const { return seq.packed(); }
  Packed rev() const { return rseq.packed(); }
};

std::vector<std::uint8_t> make_rseq(const std::vector<std::uint8_t>& seq, const std::vector<std::uint8_t>& unk,
                                    std::uint64_t len, double gc);
void find_genes_single(Workspace& w, std::int64_t len, const TrainingInfo& model, bool closed, std::vector<Gene>& genes,
                       std::int32_t counter);
// Returns the index of the chosen built-in model.
std::size_t find_genes_meta(Workspace& w, std::int64_t len, double gc, const std::vector<MetagenomicBin>& bins,
                            bool closed, std::vector<Gene>& genes, std::int32_t counter);

}  // namespace orvan::genecall
