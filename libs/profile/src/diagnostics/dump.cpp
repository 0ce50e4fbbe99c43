/*
 * Supports diagnostic output: a switch read from the environment at each call, a line writer that
 * aborts on failure, and row totals for striped matrices.
 */
#include "dump.hpp"

#include <cstdio>
#include <cstdlib>

#include "orvan/base/utf8.hpp"

namespace orvan::profile::dump {

bool on(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && base::utf8::is_valid(v);
}

void line(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() || std::fputc('\n', stderr) == EOF) {
    std::fputs("failed printing to stderr\n", stderr);
    std::abort();
  }
}

std::array<double, 3> row_sums(const VectorDpMatrix& mx, int i) {
  std::array<double, 3> sums{};
  // Goes by segments, so any lanes past the last node are summed too.
  for (std::size_t q = 0; q < mx.segments; ++q) {
    for (int c = 0; c < 3; ++c) {
      const float* v = mx.cell(i, q, c);
      for (int z = 0; z < 4; ++z) sums[c] += v[z];
    }
  }
  return sums;
}

}  // namespace orvan::profile::dump
