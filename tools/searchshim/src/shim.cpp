/*
 * Prepares the caller's arguments and hands them to the search program in the launcher's folder. A
 * folder or argument error is returned before anything is started.
 */
#include "shim.hpp"

#include <algorithm>

#include "orvan/base/utf8.hpp"

namespace orvan::searchshim {
using adapters::RoadError;

namespace {
constexpr const char* kNoValue = "-db value missing";
constexpr const char* kNotText = "non-UTF8 database path";
constexpr const char* kQuote = "database path contains a quote";

// Tests whole code points, not bytes, so a no-break space counts too; next_code_point moves pos
// on.
bool holds_white_space(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto cp = base::utf8::next_code_point(s, pos);
    if (cp && base::utf8::is_space(*cp)) return true;
  }
  return false;
}
}  // namespace

std::variant<adapters::ArgList, RoadError> quote_db_argument(adapters::ArgList args) {
  const auto db = std::find(args.begin(), args.end(), "-db");
  if (db == args.end()) return args;
  if (db + 1 == args.end()) return RoadError::message(kNoValue);
  std::string& value = *(db + 1);
  if (!adapters::is_text(value)) return RoadError::message(kNotText);
  if (value.empty()) return args;
  // A quote inside the value would end the added quoting early, so a value the caller already
  // quoted is refused as well.
  if (value.find('"') != std::string::npos) return RoadError::message(kQuote);
  // The quotes become part of the argument itself: /x y is passed on as "/x y".
  if (holds_white_space(value)) value = '"' + value + '"';
  return args;
}

adapters::RoadResult run_lsearchn(const adapters::ArgList& args) {
  auto folder = adapters::launcher_dir();
  if (auto* error = std::get_if<RoadError>(&folder)) return *error;
  auto quoted = quote_db_argument(args);
  if (auto* error = std::get_if<RoadError>(&quoted)) return *error;
  return adapters::run_and_wait({adapters::join_name(std::get<std::filesystem::path>(folder), kSearchProgram),
                                 std::move(std::get<adapters::ArgList>(quoted))});
}

}  // namespace orvan::searchshim
