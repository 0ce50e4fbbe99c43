// Codon translation and the text helpers the mutation walks share.
#include <algorithm>
#include <array>

#include "orvan/mutscan/mismatch.hpp"

namespace orvan::mutscan {

namespace {

int base_code(char c) {
  switch (c) {
    case 'A':
    case 'a':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'G':
    case 'g':
      return 2;
    case 'T':
    case 't':
      return 3;
    default:
      return -1;
  }
}

// Table 1 indexed by 16*first + 4*second + third over A, C, G, T.
constexpr std::string_view kCode = "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVV*Y*YSSSS*CWCLFLF";

}  // namespace

std::string translate_codon(std::string_view codon) {
  if (codon.size() != 3) return "?";
  int a = base_code(codon[0]), b = base_code(codon[1]), c = base_code(codon[2]);
  if (a < 0 || b < 0 || c < 0) return "?";
  return std::string(1, kCode[static_cast<std::size_t>(a * 16 + b * 4 + c)]);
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
