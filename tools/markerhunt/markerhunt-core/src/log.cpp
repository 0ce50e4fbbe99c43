/*
 * Decides whether a message is wanted for its target and prints it to standard error as one line.
 * The environment variable is parsed once, on first use, into a list of directives; each message
 * then looks up its threshold in that list, and a lock keeps lines from different threads apart.
 */
#include "log.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace orvan::markerhunt::log {
namespace {

struct Directive {
  std::string target;  // empty: every target
  int level;           // 0 off, 1 error .. 5 trace
};

std::optional<int> level_named(std::string_view s) {
  const auto level = base::log_level_named(s);
  if (!level) return std::nullopt;
  return static_cast<int>(*level);
}

// The casts matter: std::isspace is undefined for negative values, which a plain char can hold.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The directives of the variable; with the variable unset, errors alone.
const std::vector<Directive>& directives() {
  // Built by the first call and kept for the life of the process, so later changes to the variable
  // have no effect.
  static const std::vector<Directive> list = [] {
    std::vector<Directive> out;
    const char* v = std::getenv("MARKERHUNT_LOG");
    std::string_view rest = v ? v : "";
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = trimmed(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        // A lone word is tried as a level first and otherwise taken as a target at full detail:
        // "warn,search" gives level warn to every target and 5 to those starting with "search".
        if (auto l = level_named(item))
          out.push_back({"", *l});
        else
          out.push_back({std::string(item), 5});
      } else if (auto l = level_named(trimmed(item.substr(eq + 1)))) {
        out.push_back({std::string(trimmed(item.substr(0, eq))), *l});
      }
    }
    if (out.empty()) out.push_back({"", 1});
    return out;
  }();
  return list;
}

// Stays at 1, errors alone, when no directive matches: with only "search=debug" set, other targets
// still print their errors.
int threshold(std::string_view target) {
  int level = 1;
  std::size_t best = 0;
  bool found = false;
  // The longest target that starts this one decides; among equals, the last written.
  for (const Directive& d : directives()) {
    // An empty directive target is a prefix of every name, so it serves as the fallback. The
    // strict comparison lets a later directive of equal length replace an earlier one.
    if (target.substr(0, d.target.size()) != d.target || (found && d.target.size() < best)) continue;
    best = d.target.size();
    level = d.level;
    found = true;
  }
  return level;
}

}  // namespace

bool enabled(Level level, std::string_view target) { return static_cast<int>(level) <= threshold(target); }

void write(Level level, std::string_view target, const std::string& message) {
  if (!enabled(level, target)) return;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // A string_view need not end in a zero byte, so its length is passed along with the pointer.
  std::fprintf(stderr, "%s %.*s: %s\n", base::log_level_name(level), static_cast<int>(target.size()), target.data(),
               message.c_str());
}

}  // namespace orvan::markerhunt::log
