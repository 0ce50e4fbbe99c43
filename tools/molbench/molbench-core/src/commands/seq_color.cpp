/*
 * Picks a palette number for each residue or quality character and wraps the letter in its own
 * escape sequence. The colorize functions walk a text byte by byte, ask nuc_color or amino_color
 * for a number and let sgr build the sequence. A byte without a colour is copied as it is, so
 * stripping the escapes gives the text back.
 */
#include "seq_color.hpp"

namespace orvan::molbench {

// Foregrounds 0-7 become codes 30-37, 8-15 become 90-97 and higher ones use the 256-colour form; a
// background takes that form whatever its number. Colour 2 gives code 32, colour 9 gives 91.
std::string sgr(char letter, std::optional<std::uint16_t> fg, std::optional<std::uint16_t> bg) {
  std::string codes;
  if (fg) {
    if (*fg < 8)
      codes = std::to_string(30 + *fg);
    else if (*fg < 16)
      codes = std::to_string(82 + *fg);
    else
      codes = "38;5;" + std::to_string(*fg);
  }
  if (bg) codes += (codes.empty() ? "" : ";") + std::string("48;5;") + std::to_string(*bg);
  return "\x1b[" + codes + "m" + std::string(1, letter) + "\x1b[0m";
}

std::optional<std::uint16_t> nuc_color(char c) {
  switch (c) {
    case 'A':
    case 'a':
      return 2;
    case 'C':
    case 'c':
      return 1;
    case 'G':
    case 'g':
      return 3;
    case 'T':
    case 't':
    case 'U':
    case 'u':
      return 4;
    default:
      break;
  }
  static constexpr std::string_view ambiguous = "BDHKMNRSVWY";
  const std::size_t upper = ambiguous.find(c);
  // Steps of five spread the codes over the palette: 'B' gives 19, 'N' (index 5) 44 and 'Y' 69;
  // lower case starts at 74, so 'n' gives 99.
  if (upper != std::string_view::npos) return static_cast<std::uint16_t>(19 + 5 * upper);
  if (c >= 'a' && c <= 'z') {
    const std::size_t lower = ambiguous.find(static_cast<char>(c - 32));
    if (lower != std::string_view::npos) return static_cast<std::uint16_t>(74 + 5 * lower);
  }
  return std::nullopt;
}

// Matches capitals only; lower-case residues stay uncoloured, unlike in nuc_color.
std::optional<std::uint16_t> amino_color(char c) {
  if (std::string_view("DE").find(c) != std::string_view::npos) return 1;
  if (std::string_view("CFILMPVWY").find(c) != std::string_view::npos) return 2;
  if (std::string_view("AGST").find(c) != std::string_view::npos) return 3;
  if (std::string_view("KR").find(c) != std::string_view::npos) return 4;
  if (std::string_view("HNQ").find(c) != std::string_view::npos) return 5;
  return std::nullopt;
}

std::string colorize(bool protein, std::string_view text) {
  std::string out;
  out.reserve(text.size() * 8);
  for (char c : text) {
    const auto color = c == '\0' ? std::nullopt : protein ? amino_color(c) : nuc_color(c);
    if (color)
      out += sgr(c, color, std::nullopt);
    else
      out.push_back(c);
  }
  return out;
}

std::string colorize_quals(std::string_view quals) {
  std::string out;
  out.reserve(quals.size() * 8);
  for (char c : quals) {
    const int b = static_cast<unsigned char>(c);
    // A grey ramp that stops rising after 15 steps: '!' (33) gives 239, '0' (48) and everything up
    // to 'Y' (89) gives 254.
    if (b >= 33 && b <= 89)
      out += sgr(c, static_cast<std::uint16_t>(239 + std::min(b - 33, 15)), std::nullopt);
    else
      out.push_back(c);
  }
  return out;
}

std::string colorize_with_quals(bool protein, std::string_view seq, std::string_view quals) {
  if (protein) return std::string(seq);
  std::string out;
  out.reserve(seq.size() * 8);
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const auto color = nuc_color(seq[i]);
    if (!color) {
      out.push_back(seq[i]);
      continue;
    }
    std::optional<std::uint16_t> bg;
    // Qualities may be shorter than the sequence; letters past their end keep the foreground
    // alone.
    if (i < quals.size()) {
      const int q = static_cast<unsigned char>(quals[i]);
      // Lower quality gives a lighter background: byte 33 gives 232 + 21 / 2 = 242, and 53 and
      // above give 232.
      if (q >= 33 && q <= 90) bg = static_cast<std::uint16_t>(q >= 54 ? 232 : 232 + (54 - q) / 2);
    }
    out += sgr(seq[i], color, bg);
  }
  return out;
}

}  // namespace orvan::molbench
