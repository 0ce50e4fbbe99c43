/*
 * Reads files into memory and cuts text into pieces for the loaders and parsers. Failures come
 * back as an empty optional and a message, so each caller can throw its own error type. The
 * splitting functions return views into the caller's text, which must outlive them.
 */
#include "file_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::markerhunt {

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error) {
  // A device may never end and a socket is no file: refused unopened. A FIFO is read once.
  int fd;
  try {
    fd = base::open_input_descriptor(path);
  } catch (const base::InputError& e) {
    error = e.special != base::SpecialFile::none ? "it is " + e.reason : e.reason;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any byte arrived, so it is tried again.
      if (errno == EINTR) continue;
      // Taken before close(), which may overwrite errno.
      error = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::vector<std::string_view> split_fields(std::string_view text, char delimiter) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    // A delimiter at the very end leaves start at the text's size, and the next round adds an
    // empty last piece.
    start = at + 1;
  }
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  base::TextLines lines(text);
  for (std::string_view line; lines.next(line);) out.push_back(line);
  return out;
}

bool path_present(const std::filesystem::path& path) {
  // With an error code the call does not throw for file system errors; a path whose status cannot
  // be read, for example behind a closed folder, counts as absent.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

}  // namespace orvan::markerhunt
