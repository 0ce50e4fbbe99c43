// The pull reader behind every stream-form and text-form record reader: byte access with
// line/column tracking, the JSON token rules and their exact error texts, plus `Content`,
// the buffered value used by flattened records and by the tree-form readers.
//
// Positions follow one rule per form. Stream form: a byte counts as read as soon as it has
// been looked at. Text form: a byte counts once consumed, and a fault found on the byte
// being looked at includes that byte.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::engine::json {

// A reading fault. `positioned` is false for faults raised by a record's rules (missing
// field, wrong type, ...); the reader that catches them first attaches its position.
struct JsonFault : std::exception {
  std::string message;
  bool positioned = false;
  std::uint64_t line = 0, column = 0;

  JsonFault() = default;
  explicit JsonFault(std::string m) : message(std::move(m)) {}
  JsonFault(std::string m, std::uint64_t l, std::uint64_t c)
      : message(std::move(m)), positioned(true), line(l), column(c) {}
  // Type and value faults: what was found and the word after "expected"; the readers that the
  // fault passes through on its way out name the field that held the value ("samples[0].files").
  std::string found, expected, field;
  // A missing-field fault of a record that lacks several required fields: all of them, in
  // declaration order. Its message names the first only; named_text() names them all.
  std::vector<std::string> missing;

  const char* what() const noexcept override { return message.c_str(); }
  // The message with its " at line L column C" suffix when it has a position.
  std::string text() const;
  // Puts a record's key or a list's "[i]" in front of the field, for type and value faults.
  void within(std::string_view step);
  // For a person who wrote the document: a type or value fault led by its field, the value
  // found and what the field allows, as "threads = \"4\" : valeurs permises : ...
  // (invalid type: ...)"; every missing field at once ("missing fields `a`, `b`"); every other
  // fault as text().
  std::string named_text() const;
};

// Syntax fault codes and their texts.
enum class Code {
  eof_list,
  eof_object,
  eof_string,
  eof_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  expected_double_quote,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode,
  control_character,
  key_must_be_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit,
};
const char* code_text(Code code);

// A parsed JSON number as the reader classifies it.
struct Number {
  enum class Kind { u64, i64, f64 } kind = Kind::u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// A buffered JSON value that keeps repeated keys and key order.
struct Content {
  enum class Kind : std::uint8_t { null, boolean, number, string, seq, map };
  Kind kind = Kind::null;
  bool boolean = false;
  Number number;
  std::string string;
  std::vector<Content> seq;
  std::vector<std::pair<std::string, Content>> map;
};

// What a wrong value was, as the type and value errors word it.
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);
std::string describe(const Content& c);

// Texts of the record-level faults (unpositioned).
JsonFault invalid_type(std::string_view found, std::string_view expected);
JsonFault invalid_value(std::string_view found, std::string_view expected);
JsonFault invalid_length(std::uint64_t count, std::string_view expected);
JsonFault missing_field(std::string_view key);
// The missing-field fault of the first key, carrying every key for named_text().
JsonFault missing_fields(const std::vector<std::string_view>& keys);
JsonFault duplicate_field(std::string_view key);
JsonFault unknown_field(std::string_view key, const std::vector<std::string_view>& keys);
JsonFault unknown_variant(std::string_view name, const std::vector<std::string_view>& names);

class JsonReader {
 public:
  // Text form over `text`, which must outlive the reader.
  static JsonReader over_text(std::string_view text);
  // Stream form over an open file descriptor (not closed by the reader), 8 KiB buffer.
  static JsonReader over_fd(int fd);

  JsonReader(JsonReader&&) noexcept;
  ~JsonReader();

  // Byte access: -1 at the end of input.
  int peek();
  void eat();  // drops the byte returned by the last peek
  int next();

  JsonFault error(Code code) const;  // at the current position
  JsonFault peek_error(Code code);   // at the byte being looked at
  // Attaches the current position to an unpositioned fault.
  void fix(JsonFault& fault) const;

  // Token rules.
  int parse_whitespace();
  void parse_ident(const char* rest);
  void parse_str(std::string& out);  // after the opening quote
  void ignore_str();
  Number parse_number(bool positive);  // after the '-' for negatives
  void ignore_value();
  void parse_object_colon();
  void end_map();
  void end_seq();
  void end_document();  // only white space may follow
  // Reads any value (the Content visitor).
  Content parse_content();
  // The invalid-type fault for the value that stands at the current byte, which it consumes
  // as the reader words it ("expected value" when no value starts there).
  JsonFault peek_invalid_type(std::string_view expected);

  // Nesting guard around objects and arrays: at most 127 levels.
  void enter();
  void leave() { ++remaining_depth_; }

  // Object and array walking shared by every reader: next_key returns false at '}', and
  // leaves the key in `key`; next_element returns false at ']'.
  bool next_key(bool& first, std::string& key);
  bool next_element(bool& first);

 private:
  JsonReader() = default;
  bool fill();
  void count(unsigned char b) {
    if (b == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
  }

  bool stream_ = false;
  int fd_ = -1;
  std::unique_ptr<char[]> storage_;
  const char* data_ = nullptr;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool peeked_ = false;  // stream form: the byte at pos_ has been counted
  std::uint64_t line_ = 1, column_ = 0;
  int remaining_depth_ = 128;
};

// Tree <-> Content conversions used by the tree-form readers.
Content content_from_tree(const nlohmann::json& value);
nlohmann::json tree_from_content(const Content& content);

}  // namespace orvan::engine::json
