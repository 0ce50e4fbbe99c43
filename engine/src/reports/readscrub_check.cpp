/*
 * Checks that the read counts shown in the trimmer's HTML agree with the JSON figures written
 * beside it. The JSON is located through the sample's report index, and the table rows are found
 * in the HTML by plain text matching, without building a document tree. A row or JSON key that is
 * missing is passed over, so silence means "no difference found" and not "everything compared".
 * Differences from both rows are gathered first and then joined into one warning; a JSON that
 * fails to parse gives a warning of its own.
 */
#include "reports/readscrub_check.hpp"

#include <limits>
#include <optional>
#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "records/json.hpp"
#include "reports/html_scan.hpp"
#include "reports/report_index.hpp"
#include "reports/unicode_text.hpp"

namespace orvan::engine {
namespace {

constexpr const char* kUnreadable =
    "Le résumé JSON readscrub n’a pas pu être lu pour vérifier les chiffres du HTML.";
constexpr const char* kDifferPrefix = "Des chiffres du HTML readscrub diffèrent du JSON de cette analyse (";
constexpr const char* kDifferSuffix =
    "). Les deux sources sont conservées telles que produites ; leur concordance reste à corriger dans le port "
    "readscrub.";

struct Cells {
  std::string before, after;
};

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (std::size_t n = unicode_space_at(text, pos)) pos += n;
  return pos;
}

// Moves pos only on a match. After a failure pos still marks the end of the last piece accepted,
// which is why find_row restarts from its own start index.
bool take(std::string_view text, std::size_t& pos, std::string_view word) {
  if (pos + word.size() > text.size() || !iequals_ascii(text.substr(pos, word.size()), word)) return false;
  pos += word.size();
  return true;
}

// Commas are accepted in any position, so "," alone passes here and is refused later by
// read_figure.
bool take_number(std::string_view text, std::size_t& pos, std::string& out) {
  std::size_t start = pos;
  while (pos < text.size() && ((text[pos] >= '0' && text[pos] <= '9') || text[pos] == ',')) ++pos;
  out = std::string(text.substr(start, pos - start));
  return pos > start;
}

// First match of "(?is)<td>{label}</td>\s*<td>([0-9,]+)</td>\s*<td>([0-9,]+)</td>".
std::optional<Cells> find_row(std::string_view html, std::string_view label) {
  // Each "<" is tried as the start of a row, with fresh cells, so digits captured by a
  // half-matched row never leak into the next attempt.
  for (std::size_t start = html.find('<'); start != std::string_view::npos; start = html.find('<', start + 1)) {
    std::size_t pos = start;
    Cells cells;
    // The comma operator stores the position after the blanks and then lets take decide the
    // condition. Blanks are tolerated only between cells: "<td> 12</td>" does not match.
    if (take(html, pos, "<td>") && take(html, pos, label) && take(html, pos, "</td>") &&
        (pos = skip_space(html, pos), take(html, pos, "<td>")) && take_number(html, pos, cells.before) &&
        take(html, pos, "</td>") && (pos = skip_space(html, pos), take(html, pos, "<td>")) &&
        take_number(html, pos, cells.after) && take(html, pos, "</td>")) {
      return cells;
    }
  }
  return std::nullopt;
}

// Drops the thousands separators before converting, so "1,234" gives 1234.
std::uint64_t read_figure(const std::string& cell) {
  std::string digits;
  for (char c : cell)
    if (c != ',') digits += c;
  if (digits.empty()) throw base::Error("cannot parse integer from empty string");
  std::uint64_t value = 0;
  for (char c : digits) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161, a next digit of 5 reaches exactly the 64-bit maximum and passes, while
    // 6 lowers the limit by one and throws.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      throw base::Error("number too large to fit in target type");
    }
    value = value * 10 + d;
  }
  return value;
}

// Looks up summary, stage and key in turn. A missing level, a negative number or a decimal such as
// 12.0 gives no value, and the caller then skips the comparison.
std::optional<std::uint64_t> json_figure(const nlohmann::json& report, const char* stage, const char* key) {
  if (!report.is_object()) return std::nullopt;
  auto summary = report.find("summary");
  if (summary == report.end() || !summary->is_object()) return std::nullopt;
  auto part = summary->find(stage);
  if (part == summary->end() || !part->is_object()) return std::nullopt;
  auto value = part->find(key);
  if (value == part->end() || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

}  // namespace

std::vector<std::string> check_readscrub_figures(const std::filesystem::path& sample_folder, std::string_view html) {
  const ReportEntry* json_entry = nullptr;
  // json_entry points into this vector, so the vector must stay alive and unchanged until the path
  // has been used.
  auto entries = report_index(sample_folder);
  for (const auto& entry : entries) {
    std::string_view path = entry.path;
    // 15 is the length of "_readscrub.json"; the size test comes first so that the subtraction
    // cannot wrap. The first match in index order wins.
    if (entry.tool == "readscrub" && path.size() >= 15 && path.substr(path.size() - 15) == "_readscrub.json") {
      json_entry = &entry;
      break;
    }
  }
  if (!json_entry) return {};
  // Kept outside the try block: a path that does not resolve reaches the caller as an error, and
  // only a parsing failure becomes the warning.
  auto file = resolve_report_file(sample_folder, json_entry->path);
  nlohmann::json report;
  try {
    report = json::parse_json_file(file);
  } catch (const base::Error&) {
    return {kUnreadable};
  }

  struct Figure {
    const char* label;
    const char* key;
  };
  const Figure figures[] = {{"total reads", "total_reads"}, {"total bases", "total_bases"}};
  std::vector<std::string> differences;
  for (const Figure& figure : figures) {
    auto cells = find_row(html, figure.label);
    if (!cells) continue;
    const std::pair<const std::string*, const char*> sides[] = {{&cells->before, "before_filtering"},
                                                                {&cells->after, "after_filtering"}};
    for (const auto& [cell, stage] : sides) {
      // Converted before the JSON is consulted, so an HTML figure that is too large throws even
      // when the JSON has no counterpart.
      std::uint64_t html_value = read_figure(*cell);
      auto json_value = json_figure(report, stage, figure.key);
      if (json_value && *json_value != html_value) {
        differences.push_back(std::string(figure.label) +
                              (std::string_view(stage) == "before_filtering" ? " avant filtrage" : " après filtrage") +
                              " : HTML " + std::to_string(html_value) + ", JSON " + std::to_string(*json_value));
      }
    }
  }
  if (differences.empty()) return {};
  std::string joined;
  for (std::size_t i = 0; i < differences.size(); ++i) {
    if (i) joined += " ; ";
    joined += differences[i];
  }
  return {kDifferPrefix + joined + kDifferSuffix};
}

}  // namespace orvan::engine
