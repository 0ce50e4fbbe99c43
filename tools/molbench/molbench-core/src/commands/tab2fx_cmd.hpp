// The tab2fx command: tab-separated rows of name, sequence and quality back into records.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct Tab2fxOpts {
  std::vector<std::string> comment_line_prefix{"#", "//"};
  std::string buffer_size = "1G";
  std::uint64_t line_width = 60;
};

// A byte size such as "1G", "2 m" or "512"; none when it does not parse.
std::optional<std::int64_t> parse_byte_size(const std::string& text);
void process_stream(LineReader& in, OutputWriter& out, const Tab2fxOpts& o, std::int64_t max_line);
void run_tab2fx(const std::vector<std::string>& paths, OutputWriter& out, const Tab2fxOpts& o);

}  // namespace orvan::molbench
