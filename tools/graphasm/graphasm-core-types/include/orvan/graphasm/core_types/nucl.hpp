// Two-bit nucleotide codes (A=0, C=1, G=2, T=3; complement = code XOR 3) and their letters.
#pragma once

#include <cstdint>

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

// A<->T, C<->G on upper-case letters; any other byte (N, lower case...) is kept as it is.
inline char complement_majuscule(char c) {
  switch (c) {
    case 'A':
      return 'T';
    case 'T':
      return 'A';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    default:
      return c;
  }
}

struct Nucl {
  std::uint8_t code = 0;
  char to_char() const { return nucl(code); }
  friend bool operator==(Nucl, Nucl) = default;
};

}  // namespace orvan::graphasm::core_types
