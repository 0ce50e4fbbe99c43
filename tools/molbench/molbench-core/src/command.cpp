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

std::vector<std::string> split_on(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t c = text.find(sep, start);
    out.emplace_back(text.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) return out;
    start = c + 1;
  }
}

std::vector<std::string> split_commas(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    auto pieces = split_on(v, ',');
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}

}  // namespace orvan::molbench
