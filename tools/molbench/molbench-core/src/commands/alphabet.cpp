/*
 * Decides which letter class a sequence belongs to and gives each class its name. A sequence type
 * set in the global configuration wins; when it is automatic, the letters of the given sequence
 * are checked against a list of sets, and the first that holds them all names the class. Text that
 * fits no set, or no text, is Unlimit.
 */
#include "alphabet.hpp"

#include <array>
#include <cctype>

#include "../config.hpp"

namespace orvan::molbench {

std::string_view alphabet_name(Alphabet a) {
  switch (a) {
    case Alphabet::DNA:
      return "DNA";
    case Alphabet::DNAredundant:
      return "DNAredundant";
    case Alphabet::RNA:
      return "RNA";
    case Alphabet::RNAredundant:
      return "RNAredundant";
    case Alphabet::Protein:
      return "Protein";
    case Alphabet::Unlimit:
      return "Unlimit";
  }
  return "Unlimit";
}

std::optional<Alphabet> alphabet_from_config() {
  switch (config::get().seq_type) {
    case SeqType::dna:
      return Alphabet::DNAredundant;
    case SeqType::rna:
      return Alphabet::RNAredundant;
    case SeqType::protein:
      return Alphabet::Protein;
    case SeqType::unlimit:
      return Alphabet::Unlimit;
    case SeqType::automatic:
      break;
  }
  return std::nullopt;
}

namespace {
using Set = std::array<bool, 256>;

// Letters of `upper` count in both cases, those of `extra` as given. The casts to unsigned char
// keep a byte above 127 from becoming a negative index.
Set letters(std::string_view upper, std::string_view extra) {
  Set s{};
  for (char c : upper) {
    s[static_cast<unsigned char>(c)] = true;
    s[static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))] = true;
  }
  for (char c : extra) s[static_cast<unsigned char>(c)] = true;
  return s;
}
}  // namespace

Alphabet reader_alphabet(std::optional<std::string_view> seq) {
  if (auto fixed = alphabet_from_config()) return *fixed;
  if (!seq || seq->empty()) return Alphabet::Unlimit;
  // The order decides: ACG fits all five sets and reads as DNA, ACGU as RNA, and a mix such as
  // ACGTU only as Protein.
  static const std::array<std::pair<Set, Alphabet>, 5> sets = {{
      {letters("ACGTN", "-. "), Alphabet::DNAredundant},
      {letters("ACGUN", "-. "), Alphabet::RNAredundant},
      {letters("ABCDGHKMNRSTVWY", "-. "), Alphabet::DNAredundant},
      {letters("ABCDGHKMNRSUVWY", "-. "), Alphabet::RNAredundant},
      {letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "*_-. "), Alphabet::Protein},
  }};
  const std::uint64_t k = config::get().alphabet_guess_seq_length;
  // With k at 0 the whole sequence counts; otherwise letters past the first k have no say.
  std::string_view s = *seq;
  if (k > 0 && k < s.size()) s = s.substr(0, k);
  Set seen{};
  for (char c : s) seen[static_cast<unsigned char>(c)] = true;
  for (const auto& [set, alphabet] : sets) {
    bool all = true;
    for (int b = 0; b < 256 && all; ++b)
      if (seen[b] && !set[b]) all = false;
    if (all) return alphabet;
  }
  return Alphabet::Unlimit;
}

std::string configured_alphabet_name() {
  const auto a = alphabet_from_config();
  return a ? std::string(alphabet_name(*a)) : std::string();
}

}  // namespace orvan::molbench
