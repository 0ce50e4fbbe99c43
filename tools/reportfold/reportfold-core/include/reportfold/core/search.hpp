#pragma once

// Matching one candidate file against search patterns: by name (shell-style or expression), by
// contents (a text or an expression in the first lines), by line count and by size, and the
// exclusion rules that may drop a match.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/config/config.hpp"
#include "reportfold/core/regex.hpp"

namespace orvan::reportfold::core {

using config::Json;

struct SearchedFile {
  std::optional<std::uint64_t> size;
  std::filesystem::path path;
  std::string name;
  // Absent until a contents pattern needs lines; replaced (never extended) when more are needed.
  std::optional<std::vector<std::string>> lines;
  bool lines_whole{false};  // the lines reach the end of the file
};

bool search_file(const Json& pattern, SearchedFile& file, std::uint64_t line_limit);

// A pattern's keys read once, for a search that tries it on many files; the pattern value must
// outlive it.
struct PreparedPattern {
  const Json* pattern{nullptr};
  bool contents{false};
  bool name_keys{false};
  bool shared{false};
  bool excludes{false};
  std::optional<std::uint64_t> max_filesize;
  std::optional<std::uint64_t> num_lines;
  const std::string* fn{nullptr};
  // How "fn" is matched: "*" only, as a translated expression, or never (it needs a "/").
  enum class NameKind { Stars, Expression, Never } fn_kind{NameKind::Stars};
  const std::string* fn_re{nullptr};
  const std::string* contents_text{nullptr};
  std::optional<Regex> contents_re;
};
PreparedPattern prepare_pattern(const Json& pattern);
bool search_file(const PreparedPattern& pattern, SearchedFile& file, std::uint64_t line_limit);
bool exclude_file(const Json& pattern, const SearchedFile& file);
// 0 for name-only pattern lists, then contents patterns with a line count, a size, neither
// (1-3), then contents expressions likewise (4-6).
int speed_group(const std::vector<Json>& patterns);
bool fnmatch(std::string_view name, std::string_view pattern);
bool re_match(std::string_view expression, std::string_view text);
std::vector<std::string> as_list(const Json* value);

struct ReadLines {
  std::vector<std::string> lines;
  bool ok{false};
  bool whole{false};  // read to the end of the file
};
// Lines keep their "\n"; "\r\n" and lone "\r" become "\n". Reading stops after max(limit, wanted)+1
// lines (UINT64_MAX reads all); invalid UTF-8 or a read error gives the lines so far and ok false.
ReadLines read_lines(const std::filesystem::path& path, std::uint64_t line_limit, std::uint64_t wanted);

struct GuessedType {
  bool image{false};
  bool encoded{false};
};
GuessedType guess_type(std::string_view name);
std::pair<std::string, std::string> splitext(std::string_view name);

}  // namespace orvan::reportfold::core
