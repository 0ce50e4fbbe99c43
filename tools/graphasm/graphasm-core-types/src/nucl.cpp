/*
 * Maps nucleotide bytes to two-bit codes and letters to their complements by table lookup, handing
 * any byte without an entry to invalide, which does not return.
 */
#include "orvan/graphasm/core_types/nucl.hpp"

#include <fmt/format.h>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

namespace {
[[noreturn]] void invalide(unsigned char c) { abandon(fmt::format("Invalid nucleotide: {}", static_cast<char>(c))); }
}  // namespace

// A/a 0, C/c 1, G/g 2, T/t 3; 4 for any other letter.
constexpr base::nucleotide::CodeTable kCodes = base::nucleotide::two_bit_table({.u_as_t = false, .other = 4});

// Values 0 to 3 pass through as codes already made, so 2 and 'G' both give 2.
unsigned dignucl(unsigned char c) {
  if (c < 4) return c;
  const unsigned code = kCodes[c];
  if (code > 3) invalide(c);
  return code;
}

// Accepts N, which dignucl refuses.
bool is_nucl(unsigned char c) { return kCodes[c] < 4 || c == 'N' || c == 'n'; }

// The unsigned cast keeps negative chars from indexing before the table.
char nucl_complement(char lettre) {
  const char r = nucl_tables::kLettres[static_cast<unsigned char>(lettre)];
  if (r == nucl_tables::kHorsRegle) invalide(static_cast<unsigned char>(lettre));
  return r;
}

}  // namespace orvan::graphasm::core_types
