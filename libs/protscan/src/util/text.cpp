// Text helpers: numbers with size suffixes, splitting, path text, tab-separated records and the
// text output buffer.
#include "orvan/protscan/text.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {

// Converts between text and values: sizes with suffixes, separated fields, directory names,
// tab-separated records and formatted numbers. Splitting works on views first, and copies are made
// where a result must outlive its input, as in records. The record reader pulls lines from an
// InputFile and passes them to the splitter, while the text buffer appends formatted values to one
// growing string. Case conversion touches ASCII letters only and leaves other bytes alone.
std::string to_upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Returns the number, or a message saying why there is none. Suffixes are powers of 1024: "4k"
// gives 4096 and " +2M " gives 2097152, while "K" alone is an empty number.
std::variant<std::uint64_t, std::string> interpret_number(std::string_view text) {
  std::string_view t = base::utf8::trim(text);
  if (t.empty()) return std::string("empty number string");
  std::uint64_t factor = 1;
  switch (t.back()) {
    case 'K':
    case 'k':
      factor = std::uint64_t{1} << 10;
      break;
    case 'M':
    case 'm':
      factor = std::uint64_t{1} << 20;
      break;
    case 'G':
    case 'g':
      factor = std::uint64_t{1} << 30;
      break;
    case 'T':
    case 't':
      factor = std::uint64_t{1} << 40;
      break;
    default:
      break;
  }
  if (factor != 1) t.remove_suffix(1);
  const bool signed_ = !t.empty() && t.front() == '+';
  // from_chars() does not accept a plus sign, so it is removed first.
  if (signed_) t.remove_prefix(1);
  // A lone "+" is a bad digit; nothing at all is an empty number.
  if (t.empty())
    return std::string(signed_ ? "parse error: invalid digit found in string"
                               : "parse error: cannot parse integer from empty string");
  std::uint64_t v = 0;
  for (const char c : t)
    if (c < '0' || c > '9') return std::string("parse error: invalid digit found in string");
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The division tests the product without overflowing: with T the largest accepted number is
  // 16777215, and "16777216T" is refused.
  if (ec == std::errc::result_out_of_range || end != t.data() + t.size() ||
      v > std::numeric_limits<std::uint64_t>::max() / factor)
    return std::string("parse error: number too large to fit in target type");
  return v * factor;
}

// Keeps empty pieces, so "a,,b" gives three, "a," gives two and empty text gives one. The views
// point into text, which must outlive them.
std::vector<std::string_view> tokenize(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  for (const std::string_view piece : tokenize(text, separator)) out.emplace_back(piece);
  return out;
}

// Trailing slashes are ignored: "/a/b/" gives "/a" and "/a" gives "/". A bare name, the root and
// an empty path have no parent and give empty text.
std::string extract_dir(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  if (p.empty() || p == "/" || slash == std::string_view::npos) return {};
  std::string_view dir = p.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return base::utf8::decode_lossy(dir.empty() ? std::string_view("/") : dir);
}

// An absolute name replaces dir altogether; otherwise exactly one slash is added if dir lacks it.
std::string join_path(std::string_view dir, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// Fields are not escaped, so one that contains a tab would come back from from_line() as two.
std::string TsvRecord::to_line() const {
  std::string out;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k) out.push_back('\t');
    out.append(fields[k]);
  }
  return out;
}

TsvRecord TsvRecord::from_line(std::string_view line) { return {split(line, '\t')}; }

// A last line without a line feed is still a record; only an end with nothing read gives nullopt.
// A blank line is a record with one empty field, not the end. line_ is a member, so its storage is
// reused between calls.
std::optional<TsvRecord> TsvFile::read_record() {
  line_.clear();
  const bool ended = !file_.read_to(line_, '\n');
  if (ended && line_.empty()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(line_.data()), line_.size());
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (!base::utf8::is_valid(text)) throw IoError(IoError::Kind::Io, "stream did not contain valid UTF-8");
  return TsvRecord::from_line(text);
}

TextBuffer TextBuffer::with_capacity(std::size_t n) {
  TextBuffer b;
  b.bytes_.reserve(n);
  return b;
}

void TextBuffer::push_c_str(std::string_view text) {
  bytes_.append(text);
  bytes_.push_back('\0');
}

void TextBuffer::push_i32(std::int32_t v) { fmt::format_to(std::back_inserter(bytes_), "{}", v); }
void TextBuffer::push_i64(std::int64_t v) { fmt::format_to(std::back_inserter(bytes_), "{}", v); }
void TextBuffer::push_u32(std::uint32_t v) { fmt::format_to(std::back_inserter(bytes_), "{}", v); }
void TextBuffer::push_u64(std::uint64_t v) { fmt::format_to(std::back_inserter(bytes_), "{}", v); }

// Writes a fixed number of decimals: 2.5 with precision 2 gives "2.50". NaN and the infinities are
// spelled out by hand, so precision does not affect them.
void TextBuffer::push_f64_precision(double v, std::size_t precision) {
  if (precision > 65'535) {
    std::fputs("Formatting argument out of range\n", stderr);
    std::abort();
  }
  if (std::isnan(v)) return push_str("NaN");
  if (std::isinf(v)) return push_str(v < 0 ? "-inf" : "inf");
  fmt::format_to(std::back_inserter(bytes_), "{:.{}f}", v, precision);
}

void Utf8Writer::write_char(char32_t c) { base::utf8::append_code_point(out_, c); }

}  // namespace orvan::protscan
