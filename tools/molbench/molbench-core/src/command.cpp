#include "command.hpp"

#include "config.hpp"

namespace orvan::molbench {

std::optional<std::string> output_path(const std::optional<std::string>& own) {
  return own ? own : config::get().out_file;
}

bool output_is_file(const std::optional<std::string>& own) {
  const auto p = output_path(own);
  return p && *p != "-";
}

std::unique_ptr<OutputWriter> open_writer(const std::optional<std::string>& own) {
  return std::make_unique<OutputWriter>(output_path(own), config::get().compress_level);
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::vector<std::string> split_commas(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t c = v.find(',', start);
      out.push_back(v.substr(start, c == std::string::npos ? std::string::npos : c - start));
      if (c == std::string::npos) break;
      start = c + 1;
    }
  }
  return out;
}

}  // namespace orvan::molbench
