#include "text.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "orvan/annotwell/core.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"

namespace orvan::annotwell::text {

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
}

namespace {
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::vector<std::string_view> split_ascii_ws(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && ascii_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !ascii_space(text[j])) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos || from.empty()) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> number_pair(std::string_view text, char sep) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && digit(text[j])) ++j;
    if (j + 1 < text.size() && text[j] == sep && digit(text[j + 1])) {
      std::size_t k = j + 1;
      while (k < text.size() && digit(text[k])) ++k;
      return std::pair{text.substr(i, j - i), text.substr(j + 1, k - j - 1)};
    }
    i = j;
  }
  return std::nullopt;
}

std::optional<std::string_view> word_pair(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!word(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word(text[j])) ++j;
    if (j + 1 < text.size() && text[j] == '-' && word(text[j + 1])) {
      std::size_t k = j + 1;
      while (k < text.size() && word(text[k])) ++k;
      return text.substr(i, k - i);
    }
    i = j;
  }
  return std::nullopt;
}

std::optional<std::string_view> prefixed_number(std::string_view text, std::string_view prefix) {
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    std::size_t j = at + prefix.size();
    while (j < text.size() && digit(text[j])) ++j;
    if (j > at + prefix.size()) return text.substr(at, j - at);
  }
  return std::nullopt;
}

std::string replace_n_numbers(std::string_view text, std::string_view with) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == 'n' && i + 1 < text.size() && digit(text[i + 1])) {
      std::size_t j = i + 1;
      while (j < text.size() && digit(text[j])) ++j;
      out += with;
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::filesystem::path temp_folder() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

void write_output(const std::filesystem::path& path, std::string_view data) {
  try {
    base::write_file_atomic(path, data);
  } catch (const base::Error& e) {
    throw CoreError::io(e.chain());
  }
}

bool read_whole(const std::filesystem::path& path, std::string& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "read error";
    return false;
  }
  data = std::move(buffer).str();
  return true;
}

}  // namespace orvan::annotwell::text
