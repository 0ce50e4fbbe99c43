/*
 * Turns log records into the few console lines a run shows, and counts files under a path. A
 * record is matched by target and message first, and its level matters only when no layout rule
 * took it. Paths in the result lines are shortened against the current folder before they reach
 * the layout helper.
 */
#include "reportfold/core/console.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "reportfold/core/pipeline.hpp"
#include "reportfold/core/search.hpp"

namespace orvan::reportfold::core {
namespace fs = std::filesystem;
namespace {

std::string shown_path(const fs::path& p) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return p.string();
  // Purely textual, with no links resolved: in /work, /work/out/r.html shows as out/r.html. A
  // relative path gives an empty result, and one outside the folder starts with "..", so both are
  // shown as given.
  auto rel = p.lexically_relative(cwd);
  if (rel.empty() || rel.begin()->string() == "..") return p.string();
  return rel.string();
}

std::string replace_text(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

std::string layout_line(std::string_view label, std::string_view text) {
  std::string out = "|";
  // The guard keeps the unsigned subtraction from wrapping; a longer label is written whole.
  // "reportfold" (10) gets 8 spaces.
  if (label.size() < 18) out.append(18 - label.size(), ' ');
  out.append(label);
  out += " | ";
  out.append(text);
  out += "\n";
  return out;
}

std::string format_log_record(LogLevel level, std::string_view target, std::string_view message) {
  const bool found = message.starts_with("Found ");
  if (found && target.ends_with("::taxsorter")) return layout_line("taxsorter", message);
  if (found && target.ends_with("::readscrub"))
    return layout_line("readscrub", replace_text(std::string(message), " readscrub reports", " reports"));
  if (found && target.ends_with("::readlens")) return layout_line("readlens", message);
  if (target == "reportfold_core" && message == "Reportfold complete")
    return layout_line("reportfold", "Reportfold complete");
  constexpr std::string_view kReport = "Report written to: ", kData = "Data JSON written to: ";
  if (target == "reportfold_report" && message.starts_with(kReport))
    return layout_line("reportfold", "Report      : " + shown_path(fs::path(message.substr(kReport.size()))));
  // The folder is shown rather than the file; a bare file name has no parent and stands for
  // itself.
  if (target == "reportfold_report" && message.starts_with(kData)) {
    fs::path p(message.substr(kData.size()));
    return layout_line("reportfold", "Data        : " + shown_path(p.has_parent_path() ? p.parent_path() : p));
  }
  if (level == LogLevel::Error || level == LogLevel::Warn) return std::string(message) + "\n";
  return "";
}

std::uint64_t count_files(const fs::path& path) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::function<std::uint64_t(const fs::path&)> count = [&](const fs::path& p) -> std::uint64_t {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return pseudo_file_system(p) ? 0 : 1;
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || pseudo_file_system(p)) return 0;
    // Only folders are remembered, so a file with two hard links counts twice.
    if (!seen.emplace(st.st_dev, st.st_ino).second) return 0;
    fs::directory_iterator it(p, ec);
    if (ec) return 0;
    std::uint64_t n = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      n += count(it->path());
    }
    return n;
  };
  return count(path);
}

}  // namespace orvan::reportfold::core
