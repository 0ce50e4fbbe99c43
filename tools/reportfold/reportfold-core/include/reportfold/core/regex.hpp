#pragma once

// Perl-style expressions, Unicode-aware (classes and \w match beyond ASCII), for search patterns,
// shell-style name patterns and name rules. A value is cheap to copy: the compiled code is shared.

#include <memory>
#include <optional>
#include <string_view>

namespace orvan::reportfold::core {

class Regex {
 public:
  // Nothing when the expression does not compile.
  static std::optional<Regex> compile(std::string_view expression);
  // True when the expression matches anywhere in the text.
  bool search(std::string_view text) const;

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
};

}  // namespace orvan::reportfold::core
