// The JSON reader of the modules' logs, with its bound on nesting. A file of its own, so the fuzz
// build can take it without the module API.

#include <string>

#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/modules/base_module.hpp"

namespace orvan::reportfold::modules {

namespace {

// Brackets outside strings, counted without parsing.
bool nests_deeper(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Json parse_log_json(std::string_view text, bool allow_exceptions) {
  if (nests_deeper(text, kMaxLogJsonDepth)) {
    // Said aloud: a module that skips unreadable documents quietly would otherwise lose the
    // sample without a word.
    log(LogLevel::Warn, "reportfold_modules::base_module",
        "JSON nested deeper than " + std::to_string(kMaxLogJsonDepth) + " levels: the document is not read");
    if (!allow_exceptions) return Json(Json::value_t::discarded);
    throw Json::out_of_range::create(406, "JSON nested deeper than " + std::to_string(kMaxLogJsonDepth) + " levels",
                                     nullptr);
  }
  return Json::parse(text, nullptr, allow_exceptions);
}

}  // namespace orvan::reportfold::modules
