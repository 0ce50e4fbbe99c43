/*
 * Wraps a standard regular expression, compiled once at construction and then only read by the
 * matching methods. Captured text is copied out as strings, so results do not depend on the
 * searched view staying alive.
 */
#include "pattern.hpp"

#include <orvan/base/error.hpp>
#include <regex>

namespace orvan::molbench {

struct Pattern::Impl {
  std::regex re;
};

Pattern::Pattern(const std::string& expr) {
  try {
    impl_ = std::make_shared<const Impl>(Impl{std::regex(expr)});
  } catch (const std::regex_error& e) {
    // Rethrown as the toolkit's own error type, so callers need not know about std::regex.
    throw base::Error(e.what());
  }
}

bool Pattern::search(std::string_view text) const { return std::regex_search(text.begin(), text.end(), impl_->re); }

// Group 0 is the whole text. On a failed match `groups` keeps its former contents.
bool Pattern::full_match(std::string_view text, std::vector<std::string>& groups) const {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, impl_->re)) return false;
  groups.clear();
  for (const auto& g : m) groups.push_back(g.str());
  return true;
}

bool Pattern::search_groups(std::string_view text, std::vector<std::string>& groups) const {
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, impl_->re)) return false;
  groups.clear();
  for (const auto& g : m) groups.push_back(g.matched ? g.str() : std::string());
  return true;
}

std::optional<std::string> Pattern::first_group(std::string_view text) const {
  std::match_results<std::string_view::const_iterator> m;
  // A group that took no part differs from one that matched nothing: on "ac", "a(b)?" gives none
  // but "a(b*)" gives an empty string.
  if (!std::regex_search(text.begin(), text.end(), m, impl_->re) || m.size() < 2 || !m[1].matched) return std::nullopt;
  return m[1].str();
}

}  // namespace orvan::molbench
