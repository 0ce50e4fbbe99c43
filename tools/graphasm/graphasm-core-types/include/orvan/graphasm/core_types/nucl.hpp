// Two-bit nucleotide codes (A=0, C=1, G=2, T=3; complement = code XOR 3) and their letters.
#pragma once

#include <cstdint>

#include "orvan/base/nucleotide.hpp"

namespace orvan::graphasm::core_types {

// The code of a letter (either case) or of a byte that already is a code (below 4); any other
// byte ends the process with "Invalid nucleotide".
unsigned dignucl(unsigned char c);
inline bool is_dignucl(unsigned char c) { return c < 4; }
// A, C, G, N or T in either case.
bool is_nucl(unsigned char c);
inline char nucl(unsigned code) { return "ACGT"[code & 3]; }
// A<->T, C<->G, N kept, case kept; any other byte ends the process.
char nucl_complement(char lettre);
inline unsigned dignucl_complement(unsigned code) { return code ^ 3; }

// The assembler's own complement rules, as tables indexed inline by per-base loops.
namespace nucl_tables {
namespace bn = orvan::base::nucleotide;
// A<->T, C<->G on upper-case letters; every other byte kept as it is.
inline constexpr bn::ByteTable kMajuscules =
    bn::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
// A<->T, C<->G, N kept, either case kept; kHorsRegle for every other byte.
inline constexpr char kHorsRegle = '\x7f';
inline constexpr bn::ByteTable kLettres = [] {
  bn::ByteTable t = bn::complement_table({.iupac = false, .u_as_t = false, .other = kHorsRegle});
  t['N'] = 'N';
  t['n'] = 'n';
  return t;
}();
}  // namespace nucl_tables

// A<->T, C<->G on upper-case letters; any other byte (N, lower case...) is kept as it is.
inline char complement_majuscule(char c) { return nucl_tables::kMajuscules[static_cast<unsigned char>(c)]; }

struct Nucl {
  std::uint8_t code = 0;
  char to_char() const { return nucl(code); }
  friend bool operator==(Nucl, Nucl) = default;
};

}  // namespace orvan::graphasm::core_types
