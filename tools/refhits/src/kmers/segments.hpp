// The N-free segments of a query strand, shared by the query k-mer scans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvan/refhits/compdna.hpp"

namespace orvan::refhits {

// The strand's N-free segments: its N positions with the length appended as the last end for
// the time of a scan (the count is put back when the scan ends).
class Segments {
 public:
  explicit Segments(CompDna& q) : q_(q), c_(q.n_list[0]) {
    if (q.n_list.size() < std::size_t{c_} + 2) q.n_list.resize(std::size_t{c_} + 2, 0);
    q.n_list[c_ + 1] = q.seqlen;
    q.n_list[0] = c_ + 1;
  }
  Segments(const Segments&) = delete;
  Segments& operator=(const Segments&) = delete;
  ~Segments() { q_.n_list[0] = c_; }
  std::uint32_t count() const { return c_ + 1; }
  std::uint32_t start(std::uint32_t i) const { return i == 1 ? 0 : q_.n_list[i - 1] + 1; }
  std::uint32_t end(std::uint32_t i) const { return q_.n_list[i]; }

 private:
  CompDna& q_;
  std::uint32_t c_;
};

}  // namespace orvan::refhits
