#pragma once

// What the console shows of a run: the start lines' layout, the few log records shown as layout
// lines, errors and warnings as bare lines.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reportfold/config/log.hpp"

namespace orvan::reportfold::core {

// "|", the label right-aligned in 18 columns, " | ", the text, a line feed.
std::string layout_line(std::string_view label, std::string_view text);
// Zero or one line for a record.
std::string format_log_record(LogLevel level, std::string_view target, std::string_view message);
// Regular files at or under the path (links followed, hidden files and ignored folders counted too;
// what cannot be listed counts 0). Each folder is listed once, so links that lead back into the
// tree do not make the count endless; kernel file systems count 0.
std::uint64_t count_files(const std::filesystem::path& path);

}  // namespace orvan::reportfold::core
