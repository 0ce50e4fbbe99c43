// The NCBI translation tables by number, with their start codons.
// Each table is the published pair of 64-letter rows: the amino acids and the start/stop marks
// ('M' a start, '*' a stop, '-' neither), one column a codon in TCAG order of the first, second
// and third base (TTT, TTC, TTA, TTG, TCT, ...). How ambiguous bases, unknown bytes and table
// numbers outside this list are handled is each program's own rule.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvan::base {

// Turns three base letters into an amino acid or a start/stop answer by way of a column number.
// Letters pass through a 256-entry table to positions 0 to 3, codon_index joins three of them into
// a column, and the methods of a table from find_genetic_code or kStandardCode read their rows at
// that column. The column can be -1 and the methods do not check it, so a caller tests it first.
// Everything is constant data built at compile time, and the pointers and views handed out stay
// valid for the whole run.
struct GeneticCode {
  int id;
  std::string_view name;
  std::string_view amino_acids;
  std::string_view starts;

  // `index` from codon_index (0 to 63).
  constexpr char amino_acid(int index) const { return amino_acids[static_cast<std::size_t>(index)]; }
  // Independent of the amino acid: in table 1 column 3 (TTG) is a start, yet amino_acid(3) gives
  // 'L'.
  constexpr bool is_start(int index) const { return starts[static_cast<std::size_t>(index)] == 'M'; }
  // Reads the amino-acid row, not the marks in `starts`, and the two can differ. Table 27 marks
  // column 14 (TGA) '*' in `starts` but has 'W' there, so this is false; in tables 27, 28 and 31
  // it is false for every column.
  constexpr bool is_stop(int index) const { return amino_acids[static_cast<std::size_t>(index)] == '*'; }
};

// Ids ascend with gaps, so a position is not an id: table 9 sits at position 6. The size is
// written by hand; a count larger than the rows would leave trailing entries with id 0 and empty
// rows. Both strings of an entry need all 64 letters, since lookups index them unchecked.
inline constexpr std::array<GeneticCode, 27> kGeneticCodes = {{
    {1, "Standard", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**--*----M---------------M----------------------------"},
    {2, "Vertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG",
     "----------**--------------------MMMM----------**---M------------"},
    {3, "Yeast Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**----------------------MM---------------M------------"},
    {4,
     "Mold Mitochondrial; Protozoan Mitochondrial; Coelenterate Mitochondrial; Mycoplasma; "
     "Spiroplasma",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--MM------**-------M------------MMMM---------------M------------"},
    {5, "Invertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG",
     "---M------**--------------------MMMM---------------M------------"},
    {6, "Ciliate Nuclear; Dasycladacean Nuclear; Hexamita Nuclear",
     "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {9, "Echinoderm Mitochondrial; Flatworm Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "----------**-----------------------M---------------M------------"},
    {10, "Euplotid Nuclear", "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**-----------------------M----------------------------"},
    {11, "Bacterial, Archaeal and Plant Plastid", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**--*----M------------MMMM---------------M------------"},
    {12, "Alternative Yeast Nuclear", "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*----M---------------M----------------------------"},
    {13, "Ascidian Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG",
     "---M------**----------------------MM---------------M------------"},
    {14, "Alternative Flatworm Mitochondrial", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "-----------*-----------------------M----------------------------"},
    {15, "Blepharisma Macronuclear", "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------*---*--------------------M----------------------------"},
    {16, "Chlorophycean Mitochondrial", "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------*---*--------------------M----------------------------"},
    {21, "Trematode Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "----------**-----------------------M---------------M------------"},
    {22, "Scenedesmus obliquus Mitochondrial", "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "------*---*---*--------------------M----------------------------"},
    {23, "Thraustochytrium Mitochondrial", "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--*-------**--*-----------------M--M---------------M------------"},
    {24, "Rhabdopleuridae Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M------**-------M---------------M---------------M------------"},
    {25, "Candidate Division SR1 and Gracilibacteria",
     "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------**-----------------------M---------------M------------"},
    {26, "Pachysolen tannophilus Nuclear", "FFLLSSSSYY**CC*WLLLAPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*----M---------------M----------------------------"},
    {27, "Karyorelict Nuclear", "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {28, "Condylostoma Nuclear", "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**--*--------------------M----------------------------"},
    {29, "Mesodinium Nuclear", "FFLLSSSSYYYYCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {30, "Peritrich Nuclear", "FFLLSSSSYYEECC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "--------------*--------------------M----------------------------"},
    {31, "Blastocrithidia Nuclear", "FFLLSSSSYYEECCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "----------**-----------------------M----------------------------"},
    {32, "Balanophoraceae Plastid", "FFLLSSSSYY*WCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "---M------*---*----M------------MMMM---------------M------------"},
    {33, "Cephalodiscidae Mitochondrial", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "---M-------*-------M---------------M---------------M------------"},
}};

// The table of that number; nullptr for a number that names none.
constexpr const GeneticCode* find_genetic_code(long long id) {
  // Bound by reference because the address is returned: a copy would be gone after the loop. The
  // comparison is made in long long, so 4294967297 does not wrap round to table 1.
  for (const auto& code : kGeneticCodes)
    if (code.id == id) return &code;
  // Reached for the gaps (7, 8, 17 to 20) as well as for zero and negative numbers.
  return nullptr;
}

// Relies on table 1 staying first in the array. As a reference, it has the same address that
// find_genetic_code(1) returns.
inline constexpr const GeneticCode& kStandardCode = kGeneticCodes[0];

using TcagIndexTable = std::array<std::int8_t, 256>;

// Position of a base in TCAG order (T 0, C 1, A 2, G 3, either case, and U as T when
// `u_as_t`); -1 for any other byte.
constexpr TcagIndexTable tcag_index_table(bool u_as_t = true) {
  TcagIndexTable t{};
  // Must run before the letters are set: the zeros of `t{}` would otherwise make every unknown
  // byte a T.
  for (auto& v : t) v = -1;
  constexpr std::string_view kOrder = "TCAG";
  for (std::size_t i = 0; i < 4; ++i) {
    t[static_cast<unsigned char>(kOrder[i])] = static_cast<std::int8_t>(i);
    // In ASCII a small letter is its capital plus 32: 'T' is 84, 't' 116.
    t[static_cast<unsigned char>(kOrder[i] + 32)] = static_cast<std::int8_t>(i);
  }
  // Without this, U keeps -1 and a codon holding one has no column.
  if (u_as_t) t['U'] = t['u'] = 0;
  return t;
}

// Takes U as T; a caller that must reject U passes codon_index a table from
// tcag_index_table(false).
inline constexpr TcagIndexTable kTcagIndex = tcag_index_table();

// The column of a codon of three bases (0 to 63); -1 when one of them has no position.
constexpr int codon_index(char b1, char b2, char b3, const TcagIndexTable& index = kTcagIndex) {
  // The casts keep bytes above 127 from becoming negative indexes where char is signed.
  const int x = index[static_cast<unsigned char>(b1)], y = index[static_cast<unsigned char>(b2)],
            z = index[static_cast<unsigned char>(b3)];
  // The OR is negative as soon as one position is -1. Testing the sum instead would miss cases:
  // positions 1, -1, 0 add up to 12, a valid column. ATG is 2, 0, 3, so 32 + 0 + 3 = 35.
  return (x | y | z) < 0 ? -1 : 16 * x + 4 * y + z;
}

// The codon of a column, in capitals.
constexpr std::array<char, 3> codon_at(int index) {
  constexpr std::string_view kOrder = "TCAG";
  // Undoes codon_index by taking the base-4 digits: 35 gives 2, 0, 3, so ATG. The index must be 0
  // to 63, as -1 would read before the string. The three letters carry no terminating zero.
  return {kOrder[static_cast<std::size_t>(index / 16)], kOrder[static_cast<std::size_t>(index / 4 % 4)],
          kOrder[static_cast<std::size_t>(index % 4)]};
}

}  // namespace orvan::base
