#include "translation.hpp"

#include <algorithm>
#include <orvan/base/genetic_code.hpp>
#include <orvan/base/nucleotide.hpp>

namespace orvan::molbench {

namespace {
// A C G T (U is no base here) in either case; A C G T U complement on the reverse strand.
constexpr auto kTranslateIndex = base::tcag_index_table(/*u_as_t=*/false);
constexpr auto kTranslateComplement = base::nucleotide::complement_table({.iupac = false});
}  // namespace

std::string translate_dna(std::string_view seq, std::uint8_t frame, bool stop) {
  std::string reversed;
  std::size_t offset = 0;
  if (frame >= 4 && frame <= 6) {
    base::nucleotide::reverse_complement_into(seq, reversed, kTranslateComplement);
    seq = reversed;
    offset = frame - 4u;
  } else if (frame >= 1 && frame <= 3) {
    offset = frame - 1u;
  }
  std::string out;
  for (std::size_t i = offset; i + 3 <= seq.size(); i += 3) {
    const int c = base::codon_index(seq[i], seq[i + 1], seq[i + 2], kTranslateIndex);
    out.push_back(c < 0 ? 'X' : base::kStandardCode.amino_acid(c));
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
