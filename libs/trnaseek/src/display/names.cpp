// The finder's genetic code tables, indexed by anticodon, built from the shared published
// tables. The finder's own rule is kept here: which published table each of its 34 code numbers
// reads, its composite mitochondrial code 0, and the stop kinds 20 to 22.
#include "display/names.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "detect/gene.hpp"
#include "orvan/base/genetic_code.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {

namespace {

struct AminoAcid {
  std::string_view name;
  char letter;
  char polarity;
};

constexpr std::array<AminoAcid, 27> kAminoAcids{
    {{"Phe", 'F', 'N'},       {"Val", 'V', 'N'},        {"Leu", 'L', 'N'},      {"Ile", 'I', 'N'},
     {"Cys", 'C', 'P'},       {"Gly", 'G', 'N'},        {"Arg", 'R', 'P'},      {"Ser", 'S', 'P'},
     {"Ala", 'A', 'N'},       {"Pro", 'P', 'N'},        {"Thr", 'T', 'P'},      {"Tyr", 'Y', 'N'},
     {"Asp", 'D', 'P'},       {"His", 'H', 'P'},        {"Asn", 'N', 'P'},      {"Met", 'M', 'N'},
     {"Trp", 'W', 'N'},       {"Glu", 'E', 'P'},        {"Gln", 'Q', 'P'},      {"Lys", 'K', 'P'},
     {"Stop", '*', '*'},      {"SeC", '*', '*'},        {"Pyl", '*', '*'},      {"(Arg|Stop|Ser|Gly)", '?', '?'},
     {"(Ile|Met)", '?', '?'}, {"(Stop|Trp)", '?', '?'}, {"(Lys|Asn)", '?', '?'}}};

constexpr std::string_view kFailName = "???";
constexpr char kFailLetter = '?';

// The published table each code number reads: the numbers the finder keeps as deleted or vacant
// read the standard table, and its Trematode code 21 keeps AAA as Lys (the published table 5).
// Code 0, the finder's composite code, starts from the standard table.
constexpr std::array<int, kGeneticCodes> kPublishedTable{1, 1, 2, 3, 4, 5,  6,  1,  1,  9,  10, 11, 12, 13, 14, 15, 16,
                                                         1, 1, 1, 1, 5, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 1,  33};

// The finder's own entries on top of the published table its code reads: code 0's ambiguity
// classes where the metazoan mitochondrial codes disagree (amino-acid indexes 23 to 26), and its
// Thraustochytrium code 23 reading CTG as Ser.
struct OwnEntry {
  int code;
  std::string_view anticodon;
  std::uint8_t value;
};
constexpr OwnEntry kOwnEntries[] = {{0, "cct", 23}, {0, "tat", 24}, {0, "tca", 25},
                                    {0, "tct", 23}, {0, "ttt", 26}, {23, "cag", 7}};

constexpr int kStopKind = 20;

constexpr int acgt_code(char c) { return c == 'a' ? 0 : c == 'c' ? 1 : c == 'g' ? 2 : 3; }

// The amino-acid index of a published table's letter (0 to 19); kStopKind for '*'.
constexpr std::uint8_t amino_acid_index(char letter) {
  for (std::size_t i = 0; i < 20; ++i)
    if (kAminoAcids[i].letter == letter) return static_cast<std::uint8_t>(i);
  return kStopKind;
}

// The published column (TCAG order) of the codon read by the anticodon at `index` (a c g t order).
constexpr int published_column(int index) {
  constexpr int kTcag[4] = {2, 1, 3, 0};  // a, c, g, t in TCAG order
  const int b1 = index / 16, b2 = (index / 4) % 4, b3 = index % 4;
  return 16 * kTcag[3 - b3] + 4 * kTcag[3 - b2] + kTcag[3 - b1];
}

// A stop of the standard code is named by its kind (Stop TAA, Pyl TAG, SeC TGA) wherever the
// table keeps it a stop; a codon that only this table makes a stop is a plain Stop.
constexpr std::uint8_t standard_stop_kind(int column) {
  switch (column) {
    case 10:
      return 20;  // TAA
    case 11:
      return 22;  // TAG
    case 14:
      return 21;  // TGA
    default:
      return kStopKind;
  }
}

using CodeTable = std::array<std::array<std::uint8_t, 64>, kGeneticCodes>;

std::array<std::uint8_t, 64> published_row(int number) {
  const base::GeneticCode& code = *base::find_genetic_code(number);
  std::array<std::uint8_t, 64> row{};
  for (int i = 0; i < 64; ++i) {
    const int column = published_column(i);
    const std::uint8_t v = amino_acid_index(code.amino_acid(column));
    row[static_cast<std::size_t>(i)] =
        v == kStopKind && base::kStandardCode.is_stop(column) ? standard_stop_kind(column) : v;
  }
  return row;
}

CodeTable make_codes() {
  CodeTable t;
  for (int code = 0; code < kGeneticCodes; ++code)
    t[static_cast<std::size_t>(code)] = published_row(kPublishedTable[static_cast<std::size_t>(code)]);
  for (const OwnEntry& c : kOwnEntries)
    t[static_cast<std::size_t>(c.code)][static_cast<std::size_t>(
        16 * acgt_code(c.anticodon[0]) + 4 * acgt_code(c.anticodon[1]) + acgt_code(c.anticodon[2]))] = c.value;
  return t;
}

const CodeTable& codes() {
  static const CodeTable table = make_codes();
  return table;
}

}  // namespace

int anticodon_value(int code, int b1, int b2, int b3) {
  if (code < 0 || code >= kGeneticCodes) return -1;
  if (b1 < 0 || b1 > 3 || b2 < 0 || b2 > 3 || b3 < 0 || b3 > 3) return -1;
  int v = codes()[code][16 * b1 + 4 * b2 + b3];
  return v > 26 ? -1 : v;
}

int codon_value(int code, int c1, int c2, int c3) {
  if (c1 < 0 || c1 > 3 || c2 < 0 || c2 > 3 || c3 < 0 || c3 > 3) return -1;
  return anticodon_value(code, 3 - c3, 3 - c2, 3 - c1);
}

std::string_view amino_acid(int code, int b1, int b2, int b3) {
  int v = anticodon_value(code, b1, b2, b3);
  return v < 0 ? kFailName : kAminoAcids[v].name;
}
char amino_acid_letter(int code, int b1, int b2, int b3) {
  int v = anticodon_value(code, b1, b2, b3);
  return v < 0 ? kFailLetter : kAminoAcids[v].letter;
}
char polarity_letter(int code, int b1, int b2, int b3) {
  int v = anticodon_value(code, b1, b2, b3);
  return v < 0 ? kFailLetter : kAminoAcids[v].polarity;
}
std::string_view amino_acid_name(int index) {
  return index < 0 || index > 26 ? kFailName : kAminoAcids[static_cast<std::size_t>(index)].name;
}

char base_letter(int code) {
  static constexpr char kLetters[] = "acgt..";
  if (code < 0) return '#';
  if (code <= 5) return kLetters[code];
  return static_cast<char>(code);
}
char base_letter_upper(int code) {
  static constexpr char kLetters[] = "ACGT..";
  if (code < 0) return '#';
  if (code <= 5) return kLetters[code];
  return static_cast<char>(code);
}

std::string gene_name(const Gene& g, bool from_seq, const SearchSwitches& sw) {
  if (g.genetype == 1) return g.asst < 1 ? "tmRNA" : "tmRNA (Permuted)";
  if (g.genetype != 0) return "";
  std::string text;
  if (g.dstem == 0) text += "D-loop ";
  if (g.tstem == 0) text += "TV-loop ";
  const std::string_view kind = sw.search_mt ? "mtRNA" : "tRNA";
  const int a = g.anticodon;
  auto base_at = [&](int offset) -> int {
    if (from_seq) return offset >= 0 && offset < kSeqCapacity ? g.seq[offset] : 5;
    std::int64_t o = offset;
    if (g.nintron != 0 && offset >= g.intron) o += g.nintron;
    o += g.pos;
    return o >= 0 && o < kEseqCapacity ? g.eseq[static_cast<std::size_t>(o)] : 5;
  };
  int p = base_at(a == 0 ? a : a - 1), b0 = base_at(a), b1 = base_at(a + 1), b2 = base_at(a + 2), b3 = base_at(a + 3);
  const int code = sw.genetic_code;
  if (g.cloop == 6) {
    text += fmt::format("{}-?({})({}){}{}", kind, amino_acid(code, p, b0, b1), amino_acid(code, b0, b1, b2),
                        base_letter(b0), base_letter(b1));
  } else if (g.cloop == 8) {
    text += fmt::format("{}-?({})({})({}){}{}{}", kind, amino_acid(code, b0, b1, b2), amino_acid(code, b1, b2, b3),
                        base_letter(b0), base_letter(b1), base_letter(b2), base_letter(b3));
  } else {
    text += fmt::format("{}-{}({}{}{})", kind, amino_acid(code, b0, b1, b2), base_letter(b0), base_letter(b1),
                        base_letter(b2));
  }
  return text;
}

}  // namespace orvan::trnaseek
