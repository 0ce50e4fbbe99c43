/*
 * Decides from the trimmer's JSON report whether to give a stop message because no read was kept.
 * check_readscrub_result finds the report through the command line, has check_readscrub_report
 * parse or repair it, and builds a French message from the counts it can find. An empty result
 * means only that there is no such message, not that a report was found good.
 */
#include "runner/readscrub_report.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

#include <algorithm>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"
#include "runner/file_text.hpp"

namespace orvan::engine {
namespace {

// The exact bytes before the command value; the repair depends on this line feed, tab and spacing.
constexpr std::string_view kMarker = "\n\t\"command\": ";
constexpr std::string_view kCommandKey = "\"command\":";
constexpr const char* kClosing =
    " Les lectures ne satisfont pas les critères de nettoyage du pipeline. Consultez le rapport de qualité pour "
    "vérifier si ces données conviennent à l\u2019analyse. L\u2019analyse s\u2019arrête avant les étapes suivantes ; "
    "aucun résultat de détection ARG ne peut être conclu à partir de cet arrêt.";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const nlohmann::json* at_pointer(const nlohmann::json& root, const std::string& pointer) {
  try {
    nlohmann::json::json_pointer p(pointer);
    if (!root.contains(p)) return nullptr;
    return &root.at(p);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<std::uint64_t> unsigned_at(const nlohmann::json& root, const std::string& pointer) {
  const nlohmann::json* v = at_pointer(root, pointer);
  // A negative number, a fraction or a string counts as absent, like a missing field.
  if (!v || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

}  // namespace

ReadscrubReport check_readscrub_report(const std::string& text, const std::vector<std::string>& command) {
  // The engine's own JSON rules and texts, as for every document it reads.
  try {
    return {json::parse_json_text(text), false};
  } catch (const base::Error&) {
  }
  // The last marker is taken, and the command must be the report's final field, because everything
  // after the marker is replaced.
  size_t at = text.rfind(kMarker);
  if (at == std::string::npos) throw base::Error("Rapport readscrub JSON invalide hors champ command");
  std::string_view before(text.data(), at);
  std::string_view after(text.data() + at + kMarker.size(), text.size() - at - kMarker.size());
  std::string_view trimmed = after;
  while (!trimmed.empty() && is_space(trimmed.back())) trimmed.remove_suffix(1);
  size_t line_feeds = static_cast<size_t>(std::count(after.begin(), after.end(), '\n'));
  bool ends_with_brace = trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "\n}";
  // Only the line feed before the closing brace may follow the marker; a command value with a raw
  // line break makes two and is refused. An earlier command key is refused too.
  if (before.find(kCommandKey) != std::string_view::npos || !ends_with_brace || line_feeds != 1) {
    throw base::Error("Structure du champ command readscrub inattendue");
  }
  std::string joined;
  for (size_t i = 0; i < command.size(); ++i) {
    if (i) joined += ' ';
    joined += command[i];
  }
  std::string encoded;
  try {
    // dump escapes quotes and backslashes, and throws on invalid UTF-8, which a command argument
    // may contain.
    encoded = nlohmann::json(joined).dump();
  } catch (const std::exception& e) {
    throw base::Error(e.what());
  }
  std::string rebuilt(before);
  rebuilt.append(kMarker).append(encoded).append("\n}");
  // Not caught here: a report broken outside the command field still fails at this second parse.
  return {json::parse_json_text(rebuilt), true};
}

std::optional<std::string> requested_min_length(const std::vector<std::string>& command) {
  // The bound i + 1 keeps an option in last place, with no value after it, from reading past the
  // end.
  for (size_t i = 0; i + 1 < command.size(); ++i) {
    const std::string& a = command[i];
    if (a == "-l" || a == "--length_required" || a == "--length-required") return command[i + 1];
  }
  return std::nullopt;
}

std::optional<std::string> check_readscrub_result(const std::vector<std::string>& command) {
  std::optional<std::string> report;
  for (size_t i = 0; i + 1 < command.size(); ++i) {
    if (command[i] == "-j" || command[i] == "--json") {
      report = command[i + 1];
      break;
    }
  }
  if (!report) return std::nullopt;
  struct stat info {};
  if (::stat(report->c_str(), &info) != 0) {
    // A report that is not there gives no message; other stat failures are thrown.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    platform::throw_system(errno);
  }
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
  std::string text = read_utf8_file(*report);
  ReadscrubReport checked = check_readscrub_report(text, command);
  const nlohmann::json& root = checked.value;
  auto kept = unsigned_at(root, "/summary/after_filtering/total_reads");
  // Only a count of exactly 0 leads to a message; a report without the count gives none.
  if (!kept || *kept != 0) return std::nullopt;

  std::string message = fmt::format(
      "Aucune lecture conservée après nettoyage readscrub. Longueur minimale demandée : {} bases.",
      requested_min_length(command).value_or("15"));
  if (auto before = unsigned_at(root, "/summary/before_filtering/total_reads")) {
    message += fmt::format(" Lectures avant filtrage : {}.", *before);
  }
  // Each length is optional: a report without read2_mean_length just lacks the R2 sentence.
  const std::pair<const char*, const char*> mates[] = {{"R1", "read1_mean_length"}, {"R2", "read2_mean_length"}};
  for (const auto& [label, field] : mates) {
    if (auto length = unsigned_at(root, fmt::format("/summary/before_filtering/{}", field))) {
      message += fmt::format(" Longueur moyenne {} : {} bases.", label, *length);
    }
  }
  if (auto too_short = unsigned_at(root, "/filtering_result/too_short_reads")) {
    message += fmt::format(" Lectures rejetées comme trop courtes : {}.", *too_short);
  }
  message += kClosing;
  return message;
}

}  // namespace orvan::engine
