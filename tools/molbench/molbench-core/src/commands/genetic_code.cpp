/*
 * Builds codon tables that also answer for ambiguous bases, and translates DNA or RNA with them. A
 * base is a 4-bit mask, so a codon is an index into a cube of 4096 cells; the 64 plain codons are
 * filled from text, and expand_axis then derives the ambiguous ones. The tables are made on the
 * first call of genetic_codes() and shared from then on. seq_translate walks one of six frames and
 * looks codons up through get, whose results it may change by its flags. The alphabet guess uses
 * no table, but it returns names that seq_translate accepts or refuses.
 */
#include "genetic_code.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <orvan/base/error.hpp>
#include <orvan/base/genetic_code.hpp>
#include <orvan/base/nucleotide.hpp>

namespace orvan::molbench {

namespace {

// The codes this program offers, under the titles it prints; the rows are the shared tables.
struct CodeTitle {
  std::int32_t id;
  const char* name;
};

// An id listed here has to exist in the shared tables, because genetic_codes() dereferences the
// result of find_genetic_code at once.
constexpr CodeTitle kCodes[] = {
    {1, "The Standard Code"},
    {2, "The Vertebrate Mitochondrial Code"},
    {3, "The Yeast Mitochondrial Code"},
    {4, "The Mold, Protozoan, and Coelenterate Mitochondrial Code and the Mycoplasma/Spiroplasma Code"},
    {5, "The Invertebrate Mitochondrial Code "},
    {6, "The Ciliate, Dasycladacean and Hexamita Nuclear Code"},
    {9, "The Echinoderm and Flatworm Mitochondrial Code"},
    {10, "The Euplotid Nuclear Code"},
    {11, "The Bacterial, Archaeal and Plant Plastid Code"},
    {12, "The Alternative Yeast Nuclear Code"},
    {13, "The Ascidian Mitochondrial Code"},
    {14, "The Alternative Flatworm Mitochondrial Code"},
    {16, "Chlorophycean Mitochondrial Code"},
    {21, "Trematode Mitochondrial Code"},
    {22, "Scenedesmus obliquus Mitochondrial Code"},
    {23, "Thraustochytrium Mitochondrial Code"},
    {24, "Pterobranchia Mitochondrial Code"},
    {25, "Candidate Division SR1 and Gracilibacteria Code"},
    {26, "Pachysolen tannophilus Nuclear Code"},
    {27, "Karyorelict Nuclear"},
    {28, "Condylostoma Nuclear"},
    {29, "Mesodinium Nuclear"},
    {30, "Peritrich Nuclear"},
    {31, "Blastocrithidia Nuclear"},
};

// Read downwards, column k of the three rows spells codon k, with the bases in the order T, C, A,
// G. Column 35 gives A, T, G, since 35 = 2*16 + 0*4 + 3.
constexpr std::string_view kBase1 = "TTTTTTTTTTTTTTTTCCCCCCCCCCCCCCCCAAAAAAAAAAAAAAAAGGGGGGGGGGGGGGGG";
constexpr std::string_view kBase2 = "TTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGGTTTTCCCCAAAAGGGG";
constexpr std::string_view kBase3 = "TCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAGTCAG";
// Indexed by mask with A=1, C=2, G=4, T=8: R, which is A or G, sits at 1+4=5.
constexpr std::string_view kCodeLetters = "-ACMGRSVTWYHKDBN";

// Aborts instead of throwing base::Error, so bad table text cannot be caught and passed over.
[[noreturn]] void defect(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

// The masks are the three hexadecimal digits of the index, each 0 to 15. ATG gives 1*256 + 8*16 +
// 4 = 388; the largest index is 4095.
std::size_t cell(int a, int b, int c) { return static_cast<std::size_t>(a * 256 + b * 16 + c); }

// Fills the cells with ambiguity codes at one codon position (1, 2 or 3).
void expand_axis(std::array<char, 4096>& cube, int axis) {
  auto at = [&](int x, int a, int b) -> char& {
    if (axis == 1) return cube[cell(x, a, b)];
    if (axis == 2) return cube[cell(a, x, b)];
    return cube[cell(a, b, x)];
  };
  for (int a = 1; a < 16; ++a)
    for (int b = 1; b < 16; ++b) {
      // Collects, per amino acid, the union of the bases that give it. For AA? in the standard
      // code, T and C give N with mask 10, while A and G give K with mask 5. A cell of 0 is unset
      // and is skipped.
      std::vector<std::pair<char, int>> groups;
      for (int i = 1; i < 16; ++i) {
        const char v = at(i, a, b);
        if (v == 0) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& p) { return p.first == v; });
        if (g == groups.end())
          groups.emplace_back(v, i);
        else
          g->second |= i;
      }
      // Every subset of a mask gets the letter, so AAY becomes N and AAR becomes K. AAN fits
      // neither mask and stays 0.
      for (const auto& [letter, mask] : groups)
        for (int s = 1; s < 16; ++s)
          if ((s & ~mask) == 0) at(s, a, b) = letter;
    }
}

}  // namespace

std::optional<std::uint8_t> base2code(char c) {
  // The shared 4-bit codes; blank, '*' and '-' are the empty code here, any other byte no base.
  static constexpr std::uint8_t kNoBase = 0xff;
  static constexpr auto kBaseCodes = [] {
    auto t = base::nucleotide::four_bit_table(kNoBase);
    t[' '] = t['*'] = t['-'] = 0;
    return t;
  }();
  const std::uint8_t code = kBaseCodes[static_cast<unsigned char>(c)];
  if (code == kNoBase) return std::nullopt;
  return code;
}

CodonTable codon_table_from_text(std::int32_t id, std::string name, std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  // The text needs exactly five rows of 64 characters. A line break at the end would add a sixth,
  // empty row and be refused.
  if (lines.size() != 5 || std::any_of(lines.begin(), lines.end(), [](auto l) { return l.size() != 64; }))
    defect("please paste the right text from NCBI");
  CodonTable t;
  t.id = id;
  t.name = std::move(name);
  for (std::size_t k = 0; k < 64; ++k) {
    const auto a = base2code(lines[2][k]), b = base2code(lines[3][k]), c = base2code(lines[4][k]);
    if (!a || !b || !c) defect("codon table text");
    t.cells[cell(*a, *b, *c)] = lines[0][k];
    std::string codon{lines[2][k], lines[3][k], lines[4][k]};
    for (char& ch : codon) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (lines[1][k] == '*') t.stops.push_back(codon);
    if (lines[1][k] == 'M') t.starts.push_back(codon);
  }
  // The passes build on one another: CTR and TTR become L in the first, which lets the last one
  // set YTR to L in the standard code.
  expand_axis(t.cells, 3);
  expand_axis(t.cells, 2);
  expand_axis(t.cells, 1);
  // seq_translate finds start codons by binary search, which needs this order.
  std::sort(t.starts.begin(), t.starts.end());
  std::sort(t.stops.begin(), t.stops.end());
  return t;
}

// Built once, and the list is const after that, so references and the pointers from find_table
// stay valid until the program ends.
const std::vector<CodonTable>& genetic_codes() {
  static const std::vector<CodonTable> list = [] {
    std::vector<CodonTable> v;
    for (const auto& c : kCodes) {
      const auto& code = *base::find_genetic_code(c.id);
      const std::string text = std::string(code.amino_acids) + "\n" + std::string(code.starts) + "\n" +
                               std::string(kBase1) + "\n" + std::string(kBase2) + "\n" + std::string(kBase3);
      v.push_back(codon_table_from_text(c.id, c.name, text));
    }
    return v;
  }();
  return list;
}

const CodonTable* find_table(std::int64_t id) {
  for (const auto& t : genetic_codes())
    if (t.id == id) return &t;
  return nullptr;
}

// codon needs at least three characters, as its length is not checked. A full gap --- gives a gap,
// but a partly filled one such as A-G hits an unset cell and gives X, even without allow_unknown.
char CodonTable::get(std::string_view codon, bool allow_unknown) const {
  const auto a = base2code(codon[0]), b = base2code(codon[1]), c = base2code(codon[2]);
  if (!a || !b || !c) {
    if (allow_unknown) return 'X';
    throw base::Error("seq: invalid DNA base");
  }
  if (codon[0] == '-' && codon[1] == '-' && codon[2] == '-') return '-';
  const char v = cells[cell(*a, *b, *c)];
  return v == 0 ? 'X' : v;
}

std::string CodonTable::describe(bool ambiguous) const {
  std::vector<int> codes;
  if (ambiguous)
    for (int i = 1; i < 16; ++i) codes.push_back(i);
  else
    codes = {1, 2, 4, 8};
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
  };
  std::string s = name + " (transl_table=" + std::to_string(id) + ")\n";
  s += "Source: https://www.ncbi.nlm.nih.gov/Taxonomy/taxonomyhome.html/index.cgi?chapter=tgencodes#SG" +
       std::to_string(id) + "\n";
  s += "\nInitiation Codons:\n  " + join(starts);
  s += "\n\nStop Codons:\n  " + join(stops);
  s += "\n\nStranslate Table:\n";
  for (int i : codes) {
    bool any_row = false;
    for (int j : codes) {
      std::vector<std::string> entries;
      for (int k : codes) {
        const char v = cells[cell(i, j, k)];
        if (v == 0) continue;
        entries.push_back(std::string{kCodeLetters[i], kCodeLetters[j], kCodeLetters[k]} + ": " + v);
      }
      if (entries.empty()) continue;
      s += "  " + join(entries) + "\n";
      any_row = true;
    }
    // The blank line separates blocks by first base and is left out when a block printed no row.
    if (any_row) s += "\n";
  }
  return s;
}

std::string seq_translate(std::string_view alphabet, const CodonTable& code, std::string_view seq, int frame,
                          const TranslateFlags& flags) {
  if (alphabet != "DNA" && alphabet != "RNA" && alphabet != "DNAredundant" && alphabet != "RNAredundant")
    throw base::Error("seq: only DNA/RNA sequence can all method Translate, the alphabet is " + std::string(alphabet));
  if (frame == 0 || frame > 3 || frame < -3)
    throw base::Error("seq: invalid frame: " + std::to_string(frame) + ". available: 1, 2, 3, -1, -2, -3");
  // Three bases can still be too few for a later frame: length 4 in frame 3 passes here and gives
  // an empty string.
  if (seq.size() < 3) throw base::Error("seq: sequence too short to translate: " + std::to_string(seq.size()));
  const auto& comp = base::nucleotide::kComplement;
  const auto L = static_cast<std::int64_t>(seq.size());
  std::string out;
  out.reserve((seq.size() + 2) / 3);
  bool initial = true;
  char codon[3];
  auto one = [&]() -> bool {  // false: the translation ends here
    const char looked = code.get(std::string_view(codon, 3), flags.allow_unknown);
    char letter = looked;
    if (flags.init_codon_as_m && initial) {
      std::string text(codon, 3);
      for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == 'U') c = 'T';
      }
      if (std::binary_search(code.starts.begin(), code.starts.end(), text)) letter = 'M';
    }
    // Uses the looked-up letter, not the changed one, so a start codon right after a stop can
    // become M again even when clean turns that stop into X.
    initial = looked == '*';
    // trim is tested before clean: the first * or X ends the translation and is itself left out.
    if (flags.trim && (letter == '*' || letter == 'X')) return false;
    if (flags.clean && letter == '*') letter = 'X';
    out.push_back(letter);
    return true;
  };
  if (frame > 0) {
    for (std::int64_t p = frame - 1; p + 2 < L; p += 3) {
      codon[0] = seq[p];
      codon[1] = seq[p + 1];
      codon[2] = seq[p + 2];
      if (!one()) break;
    }
  } else {
    // Reads the reverse strand by walking backwards and complementing. With 7 bases and frame -2,
    // u is 5 and then 2, which reads bases 5, 4, 3 and 2, 1, 0.
    for (std::int64_t u = L + frame; u >= 2; u -= 3) {
      codon[0] = comp[static_cast<unsigned char>(seq[u])];
      codon[1] = comp[static_cast<unsigned char>(seq[u - 1])];
      codon[2] = comp[static_cast<unsigned char>(seq[u - 2])];
      if (!one()) break;
    }
  }
  return out;
}

std::string guess_alphabet_less_conservatively(std::string_view seq, std::uint64_t guess_len) {
  if (seq.empty()) return "Unlimit";
  const std::size_t n = guess_len != 0 && guess_len <= seq.size() ? guess_len : seq.size();
  std::array<bool, 256> seen{};
  for (std::size_t i = 0; i < n; ++i) seen[static_cast<unsigned char>(seq[i])] = true;
  auto all_in = [&](std::string_view set) {
    std::array<bool, 256> ok{};
    for (char c : set) ok[static_cast<unsigned char>(c)] = true;
    for (int i = 0; i < 256; ++i)
      if (seen[i] && !ok[i]) return false;
    return true;
  };
  // Order decides ties: ACG fits both the DNA and RNA sets and is called DNA. A text with both T
  // and U fits neither and falls through to Protein if it holds letters alone.
  if (all_in("ACGNTacgnt -.")) return "DNAredundant";
  if (all_in("ACGNUacgnu -.")) return "RNAredundant";
  if (all_in("acgtryswkmbdhvACGTRYSWKMBDHV -.nN")) return "DNAredundant";
  if (all_in("acguryswkmbdhvACGURYSWKMBDHV -.nN")) return "RNAredundant";
  if (all_in("abcdefghijklmnopqrstuvwyzABCDEFGHIJKLMNOPQRSTUVWYZ -xX*_.")) return "Protein";
  return "Unlimit";
}

}  // namespace orvan::molbench
