/*
 * Turns nucleotides, held as one NCBI4na bit mask per byte, into NCBIstdaa protein for one reading
 * frame or all six. Both frame functions end in translate_frame_inplace, which walks a strand
 * codon by codon; a minus frame is the matching plus frame of the reverse complement. The genetic
 * code tables are built on first use and then shared by reference.
 */
#include "orvan/search/core/translate.hpp"

#include <string>
#include <string_view>

#include "orvan/base/error.hpp"
#include "orvan/base/genetic_code.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/search/db/encoding.hpp"

namespace orvan::search {
namespace {

// A shared table in this library's form: the same TCAG codon order, letters as NCBIstdaa.
GeneticCode make_code(std::uint32_t id) {
  // The lookup is dereferenced unchecked, so `id` must be a table the base library has; only 1, 4
  // and 11 are asked for here.
  const base::GeneticCode& table = *base::find_genetic_code(id);
  GeneticCode g{};
  g.id = id;
  for (int i = 0; i < 64; ++i) {
    g.amino_acids[static_cast<std::size_t>(i)] =
        db::kAaIupacToNcbistdaa[static_cast<unsigned char>(table.amino_acid(i))];
    g.start_codons[static_cast<std::size_t>(i)] = table.is_start(i) ? 1 : 0;
  }
  return g;
}

// Base bits in the order T, C, A, G.
constexpr std::uint8_t kBits[4] = {8, 2, 1, 4};

}  // namespace

const GeneticCode& genetic_code_1() {
  static const GeneticCode g = make_code(1);
  return g;
}
const GeneticCode& genetic_code_4() {
  static const GeneticCode g = make_code(4);
  return g;
}
const GeneticCode& genetic_code_11() {
  static const GeneticCode g = make_code(11);
  return g;
}
// An id other than 11 or 4 falls back to table 1.
const GeneticCode& genetic_code_for(std::int32_t id) {
  if (id == 11) return genetic_code_11();
  if (id == 4) return genetic_code_4();
  return genetic_code_1();
}

// Each base is a set of letters, so all codons the three masks allow must agree. (4, 2, 15), GC
// plus any base, reads entries 52 to 55, all alanine in table 1, and gives alanine; the first
// disagreement ends the search with 21, X in NCBIstdaa. A base with no bit set matches nothing and
// leaves the result 0.
std::uint8_t translate_codon_ncbi4na(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, const GeneticCode& code) {
  if (b0 == kTranslatePassThrough || b1 == kTranslatePassThrough || b2 == kTranslatePassThrough)
    return kTranslatePassThrough;
  std::uint8_t result = 0;
  bool any = false;
  for (int x = 0; x < 4; ++x) {
    if (!(b0 & kBits[x])) continue;
    for (int y = 0; y < 4; ++y) {
      if (!(b1 & kBits[y])) continue;
      for (int z = 0; z < 4; ++z) {
        if (!(b2 & kBits[z])) continue;
        const std::uint8_t aa = code.amino_acids[static_cast<std::size_t>(16 * x + 4 * y + z)];
        if (!any) {
          result = aa;
          any = true;
        } else if (aa != result) {
          return 21;
        }
      }
    }
  }
  return result;
}

std::vector<std::uint8_t> reverse_complement_ncbi4na(std::span<const std::uint8_t> seq) {
  const auto& comp = base::nucleotide::kFourBitComplement;
  std::vector<std::uint8_t> out(seq.size());
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const std::uint8_t b = seq[seq.size() - 1 - i];
    // The pass-through value is copied as it is, so translate_codon_ncbi4na still recognises it on
    // the minus strand.
    out[i] = b == kTranslatePassThrough ? b : comp[b & 15];
  }
  return out;
}

std::vector<std::uint8_t> translate_frame_inplace(std::span<const std::uint8_t> seq, int frame,
                                                  const GeneticCode& code) {
  const std::size_t n = seq.size();
  const auto f = static_cast<std::size_t>(frame);
  // The test keeps the unsigned subtraction from wrapping on short input. With n = 7 and frame 2,
  // (7 - 2 + 1) / 3 = 2 codons start at 1 and 4, and the last base read is 6.
  const std::size_t codons = n >= f + 2 ? (n - f + 1) / 3 : 0;
  std::vector<std::uint8_t> out;
  out.reserve(codons + 2);
  out.push_back(0);
  for (std::size_t c = 0, p = f - 1; c < codons; ++c, p += 3) {
    const std::uint8_t aa = translate_codon_ncbi4na(seq[p], seq[p + 1], seq[p + 2], code);
    // Zero marks both ends of the protein, so a codon that gives 0 is dropped; the protein can be
    // shorter than the codon count.
    if (aa != 0) out.push_back(aa);
  }
  out.push_back(0);
  return out;
}

std::vector<std::uint8_t> translate_frame(std::span<const std::uint8_t> seq, std::int8_t frame,
                                          const GeneticCode& code) {
  if (frame >= 1 && frame <= 3) return translate_frame_inplace(seq, frame, code);
  if (frame >= -3 && frame <= -1) {
    const auto rc = reverse_complement_ncbi4na(seq);
    return translate_frame_inplace(rc, -frame, code);
  }
  throw base::Error("frame doit être ∈ {±1, ±2, ±3}, reçu " + std::to_string(frame));
}

std::array<std::vector<std::uint8_t>, 6> translate_six_frames(std::span<const std::uint8_t> seq,
                                                              const GeneticCode& code) {
  // One reverse complement serves all three minus frames; the result is ordered 1, 2, 3, -1, -2,
  // -3.
  const auto rc = reverse_complement_ncbi4na(seq);
  return {translate_frame_inplace(seq, 1, code), translate_frame_inplace(seq, 2, code),
          translate_frame_inplace(seq, 3, code), translate_frame_inplace(rc, 1, code),
          translate_frame_inplace(rc, 2, code),  translate_frame_inplace(rc, 3, code)};
}

}  // namespace orvan::search
