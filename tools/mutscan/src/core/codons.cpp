// Codon translation and the text helpers the mutation walks share.
#include <algorithm>
#include <array>

#include "orvan/base/genetic_code.hpp"
#include "orvan/mutscan/mismatch.hpp"

namespace orvan::mutscan {

namespace {

// A C G T in either case; U or any other byte makes the codon unknown.
constexpr auto kCodonIndex = base::tcag_index_table(/*u_as_t=*/false);

}  // namespace

std::string translate_codon(std::string_view codon) {
  if (codon.size() != 3) return "?";
  const int c = base::codon_index(codon[0], codon[1], codon[2], kCodonIndex);
  if (c < 0) return "?";
  return std::string(1, base::kStandardCode.amino_acid(c));
}

std::string translate_chunks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) out += translate_codon(text.substr(i, 3));
  return out;
}

std::string clamped_slice(std::string_view text, std::int64_t from, std::int64_t to) {
  auto len = static_cast<std::int64_t>(text.size());
  auto clamp = [len](std::int64_t v) {
    if (v < 0) v += len;
    return std::clamp<std::int64_t>(v, 0, len);
  };
  from = clamp(from);
  to = clamp(to);
  if (from >= to) return {};
  return std::string(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::string strip_gaps(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '-') out += c;
  return out;
}

std::string reverse_text(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

}  // namespace orvan::mutscan
