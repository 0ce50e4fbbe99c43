// The finder's genetic code tables, indexed by anticodon. These are to be folded into the shared
// genetic-code facility of libs/base once it exists; the finder passes its own rules (anticodon
// order, composite mitochondrial code 0, the stop kinds 20 to 22) in.
#include "display/names.hpp"

#include <fmt/format.h>

#include <array>

#include "detect/gene.hpp"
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

// Code 1 by anticodon aaa, aac, ... ttt (bases in the order a c g t).
constexpr std::array<std::uint8_t, 64> kStandard{
    0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 2, 1, 2, 15, 16, 5, 6, 6, 7, 8, 9, 10, 22, 17, 18, 19,
    0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 2, 1, 2, 3,  21, 5, 6, 6, 7, 8, 9, 10, 20, 17, 18, 19};

struct Difference {
  int code;
  std::string_view changes;  // "anticodon=index ..." against code 1
};

constexpr Difference kDifferences[] = {
    {0, "cct=23 tat=24 tca=25 tct=23 ttt=26"},
    {2, "cct=20 tat=15 tca=16 tct=20"},
    {3, "aag=10 cag=10 gag=10 tag=10 tat=15 tca=16"},
    {4, "tca=16"},
    {5, "cct=7 tat=15 tca=16 tct=7"},
    {6, "cta=18 tta=18"},
    {9, "cct=7 tca=16 tct=7 ttt=14"},
    {10, "tca=4"},
    {12, "cag=7"},
    {13, "cct=5 tat=15 tca=16 tct=5"},
    {14, "cct=7 tca=16 tct=7 tta=11 ttt=14"},
    {15, "cta=18"},
    {16, "cta=2"},
    {21, "cct=7 tat=15 tca=16 tct=7"},
    {22, "cta=2 tga=20"},
    {23, "cag=7 taa=20"},
    {24, "cct=19 tca=16 tct=7"},
    {25, "tca=5"},
    {26, "cag=8"},
    {27, "cta=18 tca=16 tta=18"},
    {28, "cta=18 tca=16 tta=18"},
    {29, "cta=11 tta=11"},
    {30, "cta=17 tta=17"},
    {31, "cta=17 tca=16 tta=17"},
    {33, "cct=19 tca=16 tct=7 tta=11"},
};

using CodeTable = std::array<std::array<std::uint8_t, 64>, kGeneticCodes>;

CodeTable make_codes() {
  CodeTable t;
  for (auto& row : t) row = kStandard;
  auto base = [](char c) { return c == 'a' ? 0 : c == 'c' ? 1 : c == 'g' ? 2 : 3; };
  for (const Difference& d : kDifferences) {
    std::string_view s = d.changes;
    std::size_t i = 0;
    while (i + 4 < s.size() + 1) {
      int index = 16 * base(s[i]) + 4 * base(s[i + 1]) + base(s[i + 2]);
      std::size_t k = i + 4;
      int v = 0;
      while (k < s.size() && s[k] != ' ') v = v * 10 + (s[k++] - '0');
      t[d.code][index] = static_cast<std::uint8_t>(v);
      i = k + 1;
    }
  }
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
