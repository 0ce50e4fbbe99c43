// The regular expressions of the editing commands: the syntax users write (with "(?i)", named
// groups) and replacement templates in which "$1", "${1}", "$name" and "${name}" name groups and
// "$$" is a dollar sign.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::molbench {

class EditRegex {
 public:
  // How a backslash that ends the expression is named in the compile error.
  enum class EndEscape { trailing_backslash, bad_escape };
  // Throws base::Error "error parsing regexp: <what>: `<expr>`".
  explicit EditRegex(const std::string& expr, EndEscape end_escape = EndEscape::trailing_backslash);
  ~EditRegex();
  EditRegex(EditRegex&&) noexcept;
  EditRegex& operator=(EditRegex&&) noexcept;

  bool matches(std::string_view text) const;
  // The capture groups (group 0 first; none for a group that took no part) of every
  // non-overlapping match, at most `limit` of them.
  std::vector<std::vector<std::optional<std::string>>> all_captures(std::string_view text, std::size_t limit) const;
  // Every non-overlapping match replaced by the expanded template.
  std::string replace_all(std::string_view text, std::string_view templ) const;
  int group_count() const;
  const std::string& text() const { return expr_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string expr_;
};

}  // namespace orvan::molbench
