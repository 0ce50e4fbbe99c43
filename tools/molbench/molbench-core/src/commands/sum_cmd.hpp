// The sum command: an order-independent digest of the sequences of each file, linear or
// circular (rotation and strand independent).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

// Streaming XXH64 with seed 0.
class Xxh64 {
 public:
  void update(std::string_view data);
  std::uint64_t finalize() const;
  static std::uint64_t of(std::string_view data) {
    Xxh64 h;
    h.update(data);
    return h.finalize();
  }

 private:
  std::uint64_t total_ = 0;
  std::uint64_t v_[4] = {0, 0, 0, 0};
  unsigned char buf_[32] = {};
  std::size_t fill_ = 0;
  bool started_ = false;
};

struct SumOpts {
  std::string gap_letters = "- \t.*";
  std::int64_t kmer_size = 1000;
  bool circular = false, basename = false, remove_gaps = false, all = false, rna2dna = false, single_strand = false;
};

struct SumResult {
  std::string digest;
  std::uint64_t num_seqs = 0, total_len = 0;
};

// None when the file is skipped (the reason is printed on standard error).
std::optional<SumResult> sum_file(const std::string& path, const SumOpts& o);
void run_sum(const std::vector<std::string>& paths, OutputWriter& out, const SumOpts& o);

}  // namespace orvan::molbench
