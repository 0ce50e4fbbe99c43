// Alignment and structure formats to FASTA: Clustal, Stockholm and PDB SEQRES records.
#include <algorithm>
#include <array>

#include "orvan/seqconv/convert.hpp"

namespace orvan::seqconv {
namespace {

bool is_white(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The search is linear and a new name goes at the end, so entries keep the order in which names
// first appear. Each chunk gets its own LF, so the input's block width becomes the output's line
// width.
void push_alignment(std::vector<std::pair<std::string, std::string>>& entries, std::string_view name,
                    std::string_view chunk) {
  for (auto& [n, s] : entries)
    if (n == name) {
      s.append(chunk).push_back('\n');
      return;
    }
  entries.emplace_back(std::string(name), std::string(chunk) + "\n");
}

}  // namespace

// Accepts a name, white space, residues and then either the line's end or a closing count: "seq1
// ACG-T 60" gives ("seq1", "ACG-T"). Anything else gives nullopt, which is how callers skip
// headings and conservation rows. Both views point into the caller's line.
std::optional<std::pair<std::string_view, std::string_view>> alignment_line(std::string_view l, bool allow_dot) {
  if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
  std::size_t i = 0;
  while (i < l.size() && !is_white(l[i])) ++i;
  // A line that starts with white space has no name; conservation marks under a block are dropped
  // here.
  if (i == 0 || i == l.size()) return std::nullopt;
  std::string_view name = l.substr(0, i);
  while (i < l.size() && is_white(l[i])) ++i;
  if (i == l.size()) return std::nullopt;
  std::size_t j = i;
  while (j < l.size() && (is_letter(l[j]) || l[j] == '-' || (allow_dot && l[j] == '.'))) ++j;
  if (j == i) return std::nullopt;
  std::string_view chunk = l.substr(i, j - i);
  if (j == l.size()) return std::make_pair(name, chunk);
  std::size_t k = j;
  while (k < l.size() && is_white(l[k])) ++k;
  // k == j means that a character which is no residue touches the chunk, as the bracket does in
  // "CLUSTAL O(1.2.4)".
  if (k == j || k == l.size()) return std::nullopt;
  std::size_t d = k;
  while (d < l.size() && is_digit(l[d])) ++d;
  if (d == k || d != l.size()) return std::nullopt;
  return std::make_pair(name, chunk);
}

std::vector<std::string_view> split_awk_ws(std::string_view l) {
  std::vector<std::string_view> f;
  std::size_t i = 0;
  while (i < l.size()) {
    while (i < l.size() && is_white(l[i])) ++i;
    std::size_t j = i;
    while (j < l.size() && !is_white(l[j])) ++j;
    // Trailing white space leaves i and j both at the end; the test keeps that from adding an
    // empty field.
    if (j > i) f.push_back(l.substr(i, j - i));
    i = j;
  }
  return f;
}

char aa_letter(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, char>, 25> kTable = {{
      {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"ASX", 'B'}, {"CYS", 'C'}, {"GLN", 'Q'},
      {"GLU", 'E'}, {"GLX", 'Z'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'},
      {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"PYL", 'O'}, {"SEC", 'U'}, {"SER", 'S'}, {"TER", '*'},
      {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'},
  }};
  // Only three-letter names are looked up, in either case: "Gly" becomes "GLY" and gives 'G'.
  // Other lengths and unlisted names give 'X', so each residue still takes one place.
  if (name.size() != 3) return 'X';
  std::string up(name);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (auto& [n, letter] : kTable)
    if (n == up) return letter;
  return 'X';
}

std::size_t Converter::emit_alignments(const Entries& entries, bool final_newline) {
  for (auto& [name, seq] : entries) {
    // Clustal and Stockholm sequences already end in the LF from push_alignment. PDB chains are
    // gathered without one, hence final_newline.
    out_ += ">" + name + "\n" + pure(seq);
    if (final_newline) out_.push_back('\n');
  }
  return entries.size();
}

std::size_t Converter::parse_clustal(const Lines& lines) {
  Entries entries;
  for (auto l : lines)
    if (auto m = alignment_line(l, false)) push_alignment(entries, m->first, m->second);
  return emit_alignments(entries, false);
}

std::size_t Converter::parse_stockholm(const Lines& lines) {
  Entries entries;
  for (auto l : lines) {
    if (!l.empty() && l[0] == '#') continue;
    // The first terminator ends the reading, so later alignments in the same input are not
    // converted.
    if (l.size() >= 2 && l.starts_with("//")) break;
    if (auto m = alignment_line(l, true)) {
      std::string chunk(m->second);
      // Both characters mark gaps, but purify with clean set keeps '-' and turns '.' into 'N' or
      // 'X'.
      std::replace(chunk.begin(), chunk.end(), '.', '-');
      push_alignment(entries, m->first, chunk);
    }
  }
  return emit_alignments(entries, false);
}

std::size_t Converter::parse_pdb(const Lines& lines) {
  std::string prefix;
  if (!lines.empty()) {
    auto f = split_awk_ws(lines.front());
    // The last word of the first line prefixes each chain id: a line ending in "1ABC" and chain A
    // give "1ABC-A".
    if (!f.empty()) prefix = f.back();
  }
  Entries chains;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view l = lines[n];
    if (l.size() < 6 || !l.starts_with("SEQRES")) continue;
    auto f = split_awk_ws(l);
    if (f.size() <= 2) warn_undef("in concatenation (.) or string", 752, n + 1);
    std::string id = prefix + "-" + (f.size() >= 3 ? std::string(f[2]) : std::string());
    std::string residues;
    // Fields 0 to 3 are the record name, serial number, chain and residue count; residues start at
    // 4. "SEQRES 1 A 21 GLY ILE" adds "GI" to chain A.
    for (std::size_t i = 4; i < f.size(); ++i) residues.push_back(aa_letter(f[i]));
    auto it = std::find_if(chains.begin(), chains.end(), [&](auto& c) { return c.first == id; });
    if (it != chains.end())
      it->second += residues;
    else
      chains.emplace_back(id, residues);
  }
  // Chains are written in byte order of their ids, not in the order of the file.
  std::stable_sort(chains.begin(), chains.end(), [](auto& a, auto& b) { return a.first < b.first; });
  return emit_alignments(chains, true);
}

}  // namespace orvan::seqconv
