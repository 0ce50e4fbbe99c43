#include "translation.hpp"

#include <algorithm>

namespace orvan::molbench {

namespace {
int base_index(char c) {
  switch (c) {
    case 'T':
    case 't':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'A':
    case 'a':
      return 2;
    case 'G':
    case 'g':
      return 3;
    default:
      return -1;
  }
}

// Codons ordered T, C, A, G at each of the three positions.
constexpr std::string_view kStandardCode = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
}  // namespace

std::string translate_dna(std::string_view seq, std::uint8_t frame, bool stop) {
  std::string reversed;
  std::size_t offset = 0;
  if (frame >= 4 && frame <= 6) {
    reversed.assign(seq.rbegin(), seq.rend());
    for (char& c : reversed) {
      switch (c) {
        case 'A':
          c = 'T';
          break;
        case 'T':
          c = 'A';
          break;
        case 'U':
          c = 'A';
          break;
        case 'C':
          c = 'G';
          break;
        case 'G':
          c = 'C';
          break;
        case 'a':
          c = 't';
          break;
        case 't':
          c = 'a';
          break;
        case 'u':
          c = 'a';
          break;
        case 'c':
          c = 'g';
          break;
        case 'g':
          c = 'c';
          break;
        default:
          break;
      }
    }
    seq = reversed;
    offset = frame - 4u;
  } else if (frame >= 1 && frame <= 3) {
    offset = frame - 1u;
  }
  std::string out;
  for (std::size_t i = offset; i + 3 <= seq.size(); i += 3) {
    const int a = base_index(seq[i]), b = base_index(seq[i + 1]), c = base_index(seq[i + 2]);
    out.push_back(a < 0 || b < 0 || c < 0 ? 'X' : kStandardCode[a * 16 + b * 4 + c]);
  }
  if (stop) {
    const std::size_t s = out.find('*');
    if (s != std::string::npos) out.resize(s);
  }
  return out;
}

bool has_dna(std::string_view seq) {
  return std::any_of(seq.begin(), seq.end(), [](char c) { return c == 'T' || c == 't'; });
}

}  // namespace orvan::molbench
