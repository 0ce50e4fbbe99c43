#include "orvan/graphasm/core_types/nucl.hpp"

#include <fmt/format.h>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

namespace {
[[noreturn]] void invalide(unsigned char c) { abandon(fmt::format("Invalid nucleotide: {}", static_cast<char>(c))); }
}  // namespace

unsigned dignucl(unsigned char c) {
  if (c < 4) return c;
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
      invalide(c);
  }
}

bool is_nucl(unsigned char c) {
  switch (c) {
    case 'A':
    case 'C':
    case 'G':
    case 'N':
    case 'T':
    case 'a':
    case 'c':
    case 'g':
    case 'n':
    case 't':
      return true;
    default:
      return false;
  }
}

char nucl_complement(char lettre) {
  switch (lettre) {
    case 'A':
      return 'T';
    case 'T':
      return 'A';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    case 'N':
      return 'N';
    case 'a':
      return 't';
    case 't':
      return 'a';
    case 'c':
      return 'g';
    case 'g':
      return 'c';
    case 'n':
      return 'n';
    default:
      invalide(static_cast<unsigned char>(lettre));
  }
}

}  // namespace orvan::graphasm::core_types
