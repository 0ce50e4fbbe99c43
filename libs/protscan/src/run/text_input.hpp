// Whole text files as the merge and nucleotide commands read them, their lines' refusal of binary
// bytes, and the first word of a title.
#pragma once
#include <string>
#include <string_view>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// The file as UTF-8 text, read once (a device is refused, a FIFO read to its end); IoError::Io
// when it cannot be read or is not UTF-8.
inline std::string read_utf8_text(const std::string& path) {
  std::string text;
  try {
    text = base::read_file(path);
  } catch (const base::InputError& e) {
    throw IoError(IoError::Kind::Io, path + ": " + e.reason);
  } catch (const base::Error& e) {
    throw IoError(IoError::Kind::Io, e.what());
  }
  if (!base::utf8::is_valid(text)) {
    // A compressed file is named as such: these commands read plain text.
    const auto packed = base::detect_compression(text);
    if (packed != base::Compression::none)
      throw IoError(IoError::Kind::Io, path + ": " + std::string(base::compression_name(packed)) +
                                           "-compressed; this command reads plain text (decompress it first)");
    throw IoError(IoError::Kind::Io, path + ": stream did not contain valid UTF-8");
  }
  return text;
}

// What a search refuses for a database of no sequence (an empty file, or blank lines only): its
// search would find nothing and pass for one that found no hit.
inline IoError empty_database_error(const std::string& path) {
  return IoError(IoError::Kind::Format, path + ": no sequence: the database is empty or holds blank lines only");
}

// Throws IoError::Format naming the file and the line when `line` holds a byte that no text holds
// (a NUL, say: a file of zeros, a binary file), which would otherwise pass as letters or fields.
inline void refuse_binary_line(const std::string& path, std::size_t line_number, std::string_view line,
                               std::string_view what) {
  if (const std::string why = base::binary_line_reason(line, line_number, what); !why.empty())
    throw IoError(IoError::Kind::Format, path + ": " + why);
}

// Calls f(line) for each line, cut as every reader of text cuts it (base::TextLines): at line
// feeds, one carriage return before a line feed dropped, or at every CR in a file with old Mac
// line ends; a last line without its end counts.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  base::TextLines lines(text);
  std::string_view line;
  while (lines.next(line)) f(line);
}

// The first word of a title (Unicode white space separates words), or the whole title.
inline std::string first_word(const std::string& title) {
  const auto words = base::utf8::split_whitespace(title);
  return words.empty() ? title : std::string(words.front());
}

}  // namespace orvan::protscan
