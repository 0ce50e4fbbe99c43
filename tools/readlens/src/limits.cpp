// Limits table loading.
#include "orvan/readlens/limits.hpp"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::readlens {
namespace {

// Reads the table of thresholds that the quality modules consult, either from a file or from this
// built-in text. load chooses the source, and parse sorts the lines into two maps: numeric limits
// by key and level, and on/off switches by key. The built-in text goes through the same parser as
// a file, so it must keep the three-word form. Here kmer is the one module switched off.
constexpr const char* kDefaultLimits =
    "# Thresholds of the quality modules: a module key, a level word (warn, error or ignore)\r\n"
    "# and a value.  \"ignore\" with a value above 0 switches a module off.\r\n"
    "\r\n"
    "duplication\tignore\t0\r\n"
    "kmer\t\tignore\t1\r\n"
    "n_content\tignore\t0\r\n"
    "overrepresented\tignore\t0\r\n"
    "quality_base\tignore\t0\r\n"
    "sequence\tignore\t0\r\n"
    "gc_sequence\tignore\t0\r\n"
    "quality_sequence\tignore\t0\r\n"
    "tile\t\tignore\t0\r\n"
    "sequence_length\tignore\t0\r\n"
    "adapter\t\tignore\t0\r\n"
    "\r\n"
    "# Percentage of the library left after deduplication.\r\n"
    "duplication\twarn\t70\r\n"
    "duplication\terror\t50\r\n"
    "# -log10 binomial p-value of the most significant k-mer.\r\n"
    "kmer\t\twarn\t2\r\n"
    "kmer\t\terror\t5\r\n"
    "# Percentage of N at any position.\r\n"
    "n_content\twarn\t5\r\n"
    "n_content\terror\t20\r\n"
    "# Share of the library taken by one sequence.\r\n"
    "overrepresented\twarn\t0.1\r\n"
    "overrepresented\terror\t1\r\n"
    "# Lower quartile and median of the per-base quality.\r\n"
    "quality_base_lower\twarn\t10\r\n"
    "quality_base_lower\terror\t5\r\n"
    "quality_base_median\twarn\t25\r\n"
    "quality_base_median\terror\t20\r\n"
    "# Largest A/T or C/G difference at one position.\r\n"
    "sequence\twarn\t10\r\n"
    "sequence\terror\t20\r\n"
    "# Deviation from the theoretical GC distribution.\r\n"
    "gc_sequence\twarn\t15\r\n"
    "gc_sequence\terror\t30\r\n"
    "# Most frequent mean quality of the reads.\r\n"
    "quality_sequence\twarn\t27\r\n"
    "quality_sequence\terror\t20\r\n"
    "# Largest loss of quality of one tile.\r\n"
    "tile\t\twarn\t5\r\n"
    "tile\t\terror\t10\r\n"
    "# Switches: warn when lengths differ, error when a length is zero.\r\n"
    "sequence_length\twarn\t1\r\n"
    "sequence_length\terror\t1\r\n"
    "# Percentage of reads holding an adapter k-mer.\r\n"
    "adapter\t\twarn\t5\r\n"
    "adapter\t\terror\t10\r\n"
    "\t\r\n";

// Strict decimal float: the whole word must parse.
double parse_float(const std::string& word) {
  if (word.empty()) throw base::Error("cannot parse float from empty string");
  // A first filter on characters. Letters pass, so words such as inf still reach strtod, while a
  // percent sign or comma is refused.
  for (char c : word)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E' ||
          std::isalpha(static_cast<unsigned char>(c))))
      throw base::Error("invalid float literal");
  // strtod reads hexadecimal too (0x10 as 16); a limit is a decimal number.
  if (word.find_first_of("xX") != std::string::npos) throw base::Error("invalid float literal");
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  // strtod stops at the first character it cannot use, so 1.2.3 is caught here by its leftover.
  if (end != word.c_str() + word.size()) throw base::Error("invalid float literal");
  return v;
}

}  // namespace

ModuleLimits ModuleLimits::parse(const std::string& text) {
  ModuleLimits out;
  std::size_t start = 0;
  // The comparison includes the end of the text so that a last line without a newline is handled;
  // the jump to size + 1 then ends the loop.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    line = base::utf8::trim(line);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> words;
    std::istringstream ss{std::string(line)};
    // Splitting on runs of whitespace lets doubled tabs serve as alignment. Words after the third
    // are ignored.
    for (std::string w; ss >> w && words.size() < 3;) words.push_back(w);
    // Short lines are skipped silently, whereas a bad number in the third word throws.
    if (words.size() < 3) continue;
    double value = parse_float(words[2]);
    // Switches are stored apart from limits, so "kmer ignore 1" never appears as a level in get. A
    // repeated line overwrites the earlier one.
    if (words[1] == "ignore")
      out.ignored_[words[0]] = value > 0;
    else
      out.limits_[words[0]][words[1]] = value;
  }
  return out;
}

// A given file replaces the built-in table and is not merged with it. A file without an ignore
// line for kmer therefore leaves that module on, unlike the defaults.
ModuleLimits ModuleLimits::load(const std::optional<std::filesystem::path>& path) {
  if (!path) return parse(kDefaultLimits);
  std::string text = base::read_file(*path);
  if (!base::utf8::is_valid(text)) throw base::Error("stream did not contain valid UTF-8");
  return parse(text);
}

// An unknown key or level gives nullopt, which keeps a missing limit distinct from a limit of 0.
std::optional<double> ModuleLimits::get(const std::string& key, const std::string& level) const {
  auto it = limits_.find(key);
  if (it == limits_.end()) return std::nullopt;
  auto jt = it->second.find(level);
  if (jt == it->second.end()) return std::nullopt;
  return jt->second;
}

// A key never mentioned counts as switched on.
bool ModuleLimits::is_ignored(const std::string& key) const {
  auto it = ignored_.find(key);
  return it != ignored_.end() && it->second;
}

}  // namespace orvan::readlens
