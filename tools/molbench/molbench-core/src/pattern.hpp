// Regular expressions (ECMAScript syntax) behind a small interface, so that one translation unit
// compiles the expression engine.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::molbench {

class Pattern {
 public:
  // Throws base::Error with the engine's message when the expression does not compile.
  explicit Pattern(const std::string& expr);
  bool search(std::string_view text) const;
  // Whole-text match; fills the groups (group 0 first) on success.
  bool full_match(std::string_view text, std::vector<std::string>& groups) const;
  // Leftmost match anywhere in the text; fills the groups (group 0 first), a group that took no
  // part being empty.
  bool search_groups(std::string_view text, std::vector<std::string>& groups) const;
  // Group 1 of the first match, when there is a match and the group took part in it.
  std::optional<std::string> first_group(std::string_view text) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace orvan::molbench
