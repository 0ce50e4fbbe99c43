// Start-up registration of the group's modules, in one place so that their order is fixed.

#include "reportfold/modules/group_f.hpp"

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::modules {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> version_after(std::string_view text, std::string_view lead, char close) {
  for (std::size_t at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
    std::size_t i = at + lead.size();
    if (i >= text.size() || text[i] == '\n') continue;
    // One character: a whole UTF-8 sequence.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    if (i >= text.size() || text[i] != ' ') continue;
    const std::size_t start = ++i;
    while (i < text.size() && (digit(text[i]) || text[i] == '.')) ++i;
    if (i == start || (close != '\0' && (i >= text.size() || text[i] != close))) continue;
    return std::string(text.substr(start, i - start));
  }
  return std::nullopt;
}

std::optional<std::string> labelled_value(std::string_view text, std::string_view label, Labelled kind) {
  for (std::size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
    std::size_t i = at + label.size();
    const std::size_t blanks = i;
    while (i < text.size() && blank(text[i])) ++i;
    if (i == blanks) continue;
    const std::size_t start = i;
    if (kind == Labelled::Word) {
      while (i < text.size() && !blank(text[i])) ++i;
    } else {
      while (i < text.size() && digit(text[i])) ++i;
      if (i == start) continue;
      if (kind == Labelled::Decimal) {
        if (i + 1 >= text.size() || text[i] != '.' || !digit(text[i + 1])) continue;
        for (++i; i < text.size() && digit(text[i]);) ++i;
      }
    }
    if (i > start) return std::string(text.substr(start, i - start));
  }
  return std::nullopt;
}

Json number_or_text(std::string_view cell) {
  if (const auto number = strict_float(cell)) return float_json(*number);
  return Json(std::string(cell));
}

Json cells_by_name(const std::vector<std::string_view>& names, const std::vector<std::string_view>& cells,
                   bool trim_cells) {
  Json record = Json::object();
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

const GroupFRegistration kGroupFRegistration;

}  // namespace
}  // namespace orvan::reportfold::modules
