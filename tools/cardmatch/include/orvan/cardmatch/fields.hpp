// Typed fields of alignment titles and predicted-gene query definitions, the gap counter of
// aligned texts, and the strict number readers the rest of the program shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvan/base/utf8.hpp"

namespace orvan::cardmatch {

// One "|"-separated field of an alignment title: Int, Float or Text.
struct BarField {
  enum class Kind { Int, Float, Text };
  Kind kind = Kind::Text;
  std::int64_t i = 0;
  double f = 0.0;
  std::string text;

  static BarField of_int(std::int64_t v) { return {Kind::Int, v, 0.0, {}}; }
  static BarField of_float(double v) { return {Kind::Float, 0, v, {}}; }
  static BarField of_text(std::string v) { return {Kind::Text, 0, 0.0, std::move(v)}; }
  bool is_int(std::int64_t v) const { return kind == Kind::Int && i == v; }
  // The text of the field as the program prints it (integers plain, reals never in exponent form).
  std::string to_python_string() const;
};

// One "#"-separated field of a predicted-gene query definition.
struct HashField {
  enum class Kind { Text, Int, Absent, OutOfRange };
  Kind kind = Kind::Absent;
  std::int64_t i = 0;
  std::string text;
  std::int64_t int_or_zero() const { return kind == Kind::Int ? i : 0; }
  std::string text_or_empty() const { return kind == Kind::Text ? text : std::string(); }
};

struct AlignTitle {
  std::string hit_ref;
  std::string model_id;
  std::string seq_index;
};

BarField extract_nth_bar(std::string_view title, std::size_t n);
HashField extract_nth_hash(std::string_view text, std::size_t n);
std::optional<AlignTitle> parse_align_title(std::string_view title);
std::string_view trim_after_last_underscore(std::string_view text);
// Gaps ("-") seen up to and including the n-th non-gap character (all gaps when never reached).
std::size_t find_num_dash(std::string_view aligned, std::size_t n);

// Characters of `aligned` other than "-".
std::int64_t ungapped_length(std::string_view aligned);
// Number of Unicode characters of a UTF-8 text.
std::size_t char_count(std::string_view text);

// Optional sign, then decimal digits, within signed 64 bits (no trimming).
std::optional<std::int64_t> parse_signed(std::string_view text);
// Optional "+", then decimal digits, within unsigned 64 bits (no trimming).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// Decimal real (sign, digits with optional point and exponent) or inf/infinity/nan in any case,
// optionally signed. No trimming, no hexadecimal.
std::optional<double> parse_real(std::string_view text);

// ASCII/Unicode whitespace trimming of a UTF-8 text.
using base::utf8::trim;
using base::utf8::trim_end;
// Leading and trailing "*" removed.
std::string strip_stars(std::string_view text);
// The text before the first occurrence of `sep` (the whole text when absent).
std::string_view cut_before(std::string_view text, std::string_view sep);

}  // namespace orvan::cardmatch
