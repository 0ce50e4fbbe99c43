// Judging the read trimmer's JSON report after its stage exited with code 0.
#pragma once

#include <optional>
#include <orvan/base/json.hpp>
#include <string>
#include <vector>

namespace orvan::engine {

struct ReadscrubReport {
  nlohmann::json value;
  // True when the report only parsed after its "command" field was rebuilt.
  bool repaired = false;
};

// Parses the report; when it does not parse, rebuilds its last "command" field from the
// stage's command (the trimmer writes that field unescaped). Throws base::Error with
// "Rapport readscrub JSON invalide hors champ command", "Structure du champ command
// readscrub inattendue" or the parser's text.
ReadscrubReport check_readscrub_report(const std::string& text, const std::vector<std::string>& command);

// The stage's message when the report says that no read survived; nothing otherwise.
// Throws base::Error with the system's text when the report cannot be read, and the
// texts of check_readscrub_report.
std::optional<std::string> check_readscrub_result(const std::vector<std::string>& command);

// The value after the first "-l", "--length_required" or "--length-required".
std::optional<std::string> requested_min_length(const std::vector<std::string>& command);

}  // namespace orvan::engine
