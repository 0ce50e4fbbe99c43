// Genetic codes as their 64-letter amino-acid strings in TCAG codon order.
#include "orvan/protscan/translate.hpp"

#include <algorithm>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/base/genetic_code.hpp"
#include "orvan/protscan/sequence.hpp"

namespace orvan::protscan {
namespace {

// The genetic codes this program accepts; any other number is refused.
constexpr std::uint32_t kAccepted[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 16, 21, 22, 23, 24, 25, 26};

// Returns an empty view for a refused number, which init turns into an error. The lookup result is
// dereferenced directly, so a number added to kAccepted must also exist in the base table.
std::string_view code_string(std::uint32_t id) {
  if (std::find(std::begin(kAccepted), std::end(kAccepted), id) == std::end(kAccepted)) return {};
  return base::find_genetic_code(id)->amino_acids;
}

constexpr int kTcagIndex[4] = {2, 1, 3, 0};  // A C G T -> position in TCAG order
// Codes 0 to 3 pair up as A-T and C-G, so 3 - b swaps partners; N (4) stays N.
constexpr int complement(int b) { return b == 4 ? 4 : 3 - b; }
constexpr std::int8_t kX = 23;

// An N third base takes the family's amino acid when all four codons agree.
void complete_third_base(Translator::Table& t) {
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const auto& row = t[a][b];
      if (row[0] == row[1] && row[1] == row[2] && row[2] == row[3]) t[a][b][4] = row[0];
    }
  }
}

}  // namespace

Translator Translator::init(std::uint32_t id) {
  const std::string_view code = code_string(id);
  if (code.empty()) throw base::Error("Invalid genetic code id: " + std::to_string(id));
  Translator t;
  for (auto& plane : t.forward_) {
    for (auto& row : plane) row.fill(kX);
  }
  // Copied while every cell is still X, so reverse codons containing an N start as X too.
  t.reverse_ = t.forward_;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      for (int c = 0; c < 4; ++c) {
        // ATG gives 16 * 2 + 4 * 0 + 3 = 35.
        const char aa = code[static_cast<std::size_t>(16 * kTcagIndex[a] + 4 * kTcagIndex[b] + kTcagIndex[c])];
        t.forward_[a][b][c] = static_cast<std::int8_t>(kAminoAcids.find(aa));
      }
    }
  }
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      // Indexed by forward-strand bases read backwards: CAT read as T, A, C finds the entry for
      // ATG.
      for (int c = 0; c < 4; ++c) t.reverse_[a][b][c] = t.forward_[complement(a)][complement(b)][complement(c)];
    }
  }
  // Needs the N-free cells filled first. An N in the first or second base stays X.
  complete_third_base(t.forward_);
  complete_third_base(t.reverse_);
  return t;
}

// Bases index the tables directly, so they must lie in 0 to 4.
std::array<std::vector<std::int8_t>, 6> Translator::translate_six_frames(std::span<const std::int8_t> x) const {
  std::array<std::vector<std::int8_t>, 6> out;
  const std::size_t n = x.size();
  // Also keeps n - f from wrapping below zero.
  if (n < 3) return out;
  for (std::size_t f = 0; f < 3; ++f) {
    const std::size_t count = (n - f) / 3;
    out[f].reserve(count);
    out[f + 3].reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t p = f + 3 * k;
      out[f].push_back(forward_[x[p]][x[p + 1]][x[p + 2]]);
      // q is the codon's highest position. With n = 7 and f = 0 the codons start at 6 and 3, and
      // the last read is position 1.
      const std::size_t q = n - 1 - f - 3 * k;
      out[f + 3].push_back(reverse_[x[q]][x[q - 1]][x[q - 2]]);
    }
  }
  return out;
}

std::vector<std::int8_t> Translator::reverse(std::span<const std::int8_t> dna) {
  std::vector<std::int8_t> out(dna.size());
  for (std::size_t i = 0; i < dna.size(); ++i) {
    // Codes above 4 count as N, negative ones as A.
    const int code = std::clamp<int>(dna[dna.size() - 1 - i], 0, 4);
    out[i] = static_cast<std::int8_t>(complement(code));
  }
  return out;
}

}  // namespace orvan::protscan
