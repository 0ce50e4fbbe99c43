// Text helpers of the utility layer: upper-casing, size numbers with suffixes, splitting, path
// text, tab-separated records, a text output buffer and a UTF-8 text sink.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// ASCII a-z to A-Z; every other byte unchanged.
std::string to_upper_case(std::string_view text);
// A decimal with an optional "+" and an optional K, M, G or T suffix (powers of 1024), blanks
// trimmed; otherwise an error text ("empty number string" or "parse error: <reason>").
std::variant<std::uint64_t, std::string> interpret_number(std::string_view text);
// The pieces between separators; empty pieces count, an empty text is one empty piece.
std::vector<std::string> split(std::string_view text, char separator);
std::vector<std::string_view> tokenize(std::string_view text, char separator);

// The parent directory's text, empty for a bare name or a root; ill-formed UTF-8 replaced.
std::string extract_dir(std::string_view path);
// The name appended to the directory; an absolute name replaces the directory.
std::string join_path(std::string_view dir, std::string_view name);

struct TsvRecord {
  std::vector<std::string> fields;
  std::string to_line() const;
  static TsvRecord from_line(std::string_view line);
};

// Records of a tab-separated text file, one per line.
class TsvFile {
 public:
  explicit TsvFile(InputFile file) : file_(std::move(file)) {}
  // Nothing at the end of the file; a read failure or ill-formed UTF-8 throws IoError.
  std::optional<TsvRecord> read_record();

 private:
  InputFile file_;
  std::vector<std::uint8_t> line_;
};

class TextBuffer {
 public:
  static TextBuffer with_capacity(std::size_t n);
  void push_byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void push_str(std::string_view text) { bytes_.append(text); }
  void push_bytes(std::span<const std::uint8_t> bytes) { bytes_.append(bytes.begin(), bytes.end()); }
  // The text's bytes and one zero byte.
  void push_c_str(std::string_view text);
  void push_i32(std::int32_t v);
  void push_i64(std::int64_t v);
  void push_u32(std::uint32_t v);
  void push_u64(std::uint64_t v);
  // Fixed notation with exactly `precision` digits after the point (none when 0); "NaN", "inf",
  // "-inf". A precision above 65,535 stops the program.
  void push_f64_precision(double v, std::size_t precision);
  const std::string& str() const { return bytes_; }
  std::size_t capacity() const { return bytes_.capacity(); }

 private:
  std::string bytes_;
};

// Appends UTF-8 text to a borrowed buffer.
class Utf8Writer {
 public:
  explicit Utf8Writer(std::string& out) : out_(out) {}
  void write_str(std::string_view text) { out_.append(text); }
  // 1 to 4 bytes; a value that is no Unicode scalar value is written as U+FFFD.
  void write_char(char32_t c);

 private:
  std::string& out_;
};

}  // namespace orvan::protscan
