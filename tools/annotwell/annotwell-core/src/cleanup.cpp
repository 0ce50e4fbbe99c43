// Product names from database titles, normalised: uninformative names become "hypothetical
// protein", stray fragments are removed, uncertainty words become "putative".
#include <regex>
#include <string>

#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell::cleanup {

namespace {
struct Expressions {
  std::regex uninformative{R"(DUF\d|UPF\d|conserved|domain of unknown|\b[CN].term|paralog)", std::regex::icase};
  std::regex lower{"[a-z]"};
  std::regex homolog{R"(\bhomolog( \d)?\b)"};
  std::regex arcog{R"(^arCOG\d+\s+)"};
  std::regex reference{R"(\((EC|COG).*?\))"};
  // Removes a word ending in four or more digits with an optional c, and the space before it:
  // "kinase AB1234c" becomes "kinase".
  std::regex locus_word{R"(\s+\w+\d{4,}c?)"};
  std::regex insertion_sequence{R"(\bIS\d+\b)"};
  std::regex and_related{R"( and (inactivated|related) \w+)"};
  std::regex comma_family{R"(,\s*family$)"};
  std::regex uncertain{"^(potential|possible|probable|predicted|uncharacteri.ed)", std::regex::icase};
  std::regex bare_ending{R"((domain|family|binding|fold|like|motif|repeat)\s*$)", std::regex::icase};
  std::regex spaces{R"(\s+)"};
};

// Compiled once, on first use; a function-local static is initialised once even across threads.
const Expressions& expressions() {
  static const Expressions e;
  return e;
}
}  // namespace

std::string clean_product(const std::string& input) {
  // Exact names returned untouched; the first two would otherwise match `uninformative` through
  // "N-term" and "Conserved".
  if (input == "Cypemycin N-terminal methyltransferase" || input == "Conserved virulence factor B" || input == "rep")
    return input;
  const auto& e = expressions();
  if (std::regex_search(input, e.uninformative)) return "hypothetical protein";
  // A name without a lower-case letter, such as "ABC1", is taken for a bare identifier.
  if (!std::regex_search(input, e.lower)) return "hypothetical protein";
  const auto first = std::regex_constants::format_first_only;
  std::string s = std::regex_replace(input, e.homolog, "");
  s = std::regex_replace(s, e.arcog, "", first);
  s = std::regex_replace(s, e.reference, "");
  // An insertion sequence name such as IS12345 has the shape of a locus word, so a title holding
  // one skips this step.
  if (!std::regex_search(s, e.insertion_sequence)) s = std::regex_replace(s, e.locus_word, "");
  s = std::regex_replace(s, e.and_related, "", first);
  s = std::regex_replace(s, e.comma_family, "", first);
  s = std::regex_replace(s, e.uncertain, "putative", first);
  // Runs after the trailing ", family" is gone, since a comma blocks it: "Probable sugar-binding,
  // family" ends as "putative sugar-binding protein".
  if (std::regex_search(s, e.bare_ending) && s.find(',') == std::string::npos) s += " protein";
  // Comes last to close the gaps left by the removals.
  s = std::regex_replace(s, e.spaces, " ");
  return s;
}

}  // namespace orvan::annotwell::cleanup
