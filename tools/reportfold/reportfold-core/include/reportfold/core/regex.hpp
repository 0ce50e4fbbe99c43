#pragma once

// Perl-style expressions, Unicode-aware (classes and \w match beyond ASCII), for search patterns,
// shell-style name patterns and name rules. A value is cheap to copy: the compiled code is shared.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan::reportfold::core {

class Regex {
 public:
  // Nothing when the expression does not compile.
  static std::optional<Regex> compile(std::string_view expression);
  // The compiled expression, or the engine's error text.
  static std::variant<Regex, std::string> compile_checked(std::string_view expression);
  // True when the expression matches anywhere in the text.
  bool search(std::string_view text) const;
  // The leftmost match, if any.
  std::optional<std::string> first_match(std::string_view text) const;
  // The groups of the leftmost match (group 0 the whole match; a group that took no part is
  // empty), or nothing when it does not match.
  std::optional<std::vector<std::string>> captures(std::string_view text) const;
  // The groups of every non-overlapping match, left to right (after an empty match the search
  // moves on by one character).
  std::vector<std::vector<std::string>> captures_all(std::string_view text) const;
  // Every non-overlapping match replaced; "$1" and "${name}" name groups. Nothing when the
  // replacement names a group that does not exist.
  std::optional<std::string> replace_all(std::string_view text, std::string_view replacement) const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

}  // namespace orvan::reportfold::core
