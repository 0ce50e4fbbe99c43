// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_f.hpp"

#include <mutex>
#include <unordered_map>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::modules {
namespace {

// The text as a literal part of an expression.
std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Puts a backslash before each character with a meaning in expressions, so "a.b" becomes
    // "a\.b" and no longer matches "axb".
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The expressions are made from fixed labels, so each compiles; each is compiled once.
core::Regex expression(const std::string& text) {
  static std::mutex lock;
  static std::unordered_map<std::string, core::Regex> compiled;
  // The lock covers both the lookup and the insertion. The expression is returned by value, so
  // matching happens outside the lock.
  const std::lock_guard<std::mutex> guard(lock);
  auto it = compiled.find(text);
  // The compiled result is used without a test, so a new caller must pass only text that compiles;
  // labels have to go through literal() first.
  if (it == compiled.end()) it = compiled.emplace(text, *core::Regex::compile(text)).first;
  return it->second;
}

std::optional<std::string> first_group(const std::string& pattern, std::string_view text) {
  const auto groups = expression(pattern).captures(text);
  // Entry 0 is the whole match and entry 1 the first group, so fewer than two entries means there
  // is no group to return.
  if (!groups || groups->size() < 2) return std::nullopt;
  return (*groups)[1];
}

}  // namespace

std::optional<std::string> version_after(std::string_view text, std::string_view lead, char close) {
  // After the lead come any one character, one space, and then digits and dots. With the lead
  // "(ver" and the close ')', the text "(ver. 2.1.3)" gives "2.1.3". Without a close, a full stop
  // right after the number is taken along.
  std::string pattern = literal(lead) + R"(. ([\d\.]+))";
  if (close != '\0') pattern += literal(std::string_view(&close, 1));
  return first_group(pattern, text);
}

std::optional<std::string> labelled_value(std::string_view text, std::string_view label, Labelled kind) {
  // On "12.5" Word and Decimal give "12.5" and the remaining kind "12"; on "12" Decimal finds
  // nothing, since it needs the point. At least one white space character must follow the label.
  const char* value = kind == Labelled::Word ? R"((\S+))" : kind == Labelled::Decimal ? R"((\d+\.\d+))" : R"((\d+))";
  return first_group(literal(label) + R"(\s+)" + value, text);
}

Json number_or_text(std::string_view cell) {
  // Whole numbers also take the floating-point path; a cell that does not read keeps its text
  // unchanged.
  if (const auto number = strict_float(cell)) return float_json(*number);
  return Json(std::string(cell));
}

Json cells_by_name(const std::vector<std::string_view>& names, const std::vector<std::string_view>& cells,
                   bool trim_cells) {
  Json record = Json::object();
  // Column 0 is left out, and the shorter list ends the loop: names id, a, b with cells s1, 3 give
  // a record with a alone. Of two columns with the same name the later one stays.
  for (std::size_t i = 1; i < names.size() && i < cells.size(); ++i)
    record[std::string(names[i])] = number_or_text(trim_cells ? trim(cells[i]) : cells[i]);
  return record;
}

namespace {

struct GroupFRegistration {
  GroupFRegistration() {
    register_module("methurator", create_methurator);
    register_module("adapterremoval", create_adapterremoval);
    register_module("malt", create_malt);
    register_module("hops", create_hops);
    register_module("clipandmerge", create_clipandmerge);
    register_module("rockhopper", create_rockhopper);
    register_module("checkm2", create_checkm2);
    register_module("kat", create_kat);
    register_module("fastq_screen", create_fastq_screen);
    register_module("trimmomatic", create_trimmomatic);
    register_module("skewer", create_skewer);
    register_module("hicup", create_hicup);
    register_module("sompy", create_sompy);
    register_module("afterqc", create_afterqc);
    register_module("optitype", create_optitype);
    register_module("hifiasm", create_hifiasm);
  }
};

// Its constructor runs at start-up and registers the modules in the order written above.
const GroupFRegistration kGroupFRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
