// The engine's JSON rules in one place: reading a whole document from a file or a text into
// a record (strict error texts with " at line L column C"), parsing a text into a value tree,
// and printing value trees and records in the pretty (two-space) or compact layout.
//
// Every reader throws base::Error whose message is the exact text users see; nothing of a
// half-read record is returned. Value trees are nlohmann::json (std::map objects, so keys
// come out in ascending byte order).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine::json {

enum class Layout { pretty, compact };

inline constexpr const char* kInvalidPathText = "path contains invalid UTF-8 characters";

// Reads exactly one document of record type T from a file through an 8 KiB buffer (stream
// form); only white space may follow it. Instantiated for the engine's document types.
template <class T>
T read_json_file(const std::filesystem::path& path);

// The same for a document that a person writes (the request): a value of the wrong kind or out
// of range is named by its field, with the value found and what the field allows, the reader's
// own text following between parentheses. Instantiated for the request.
template <class T>
T read_json_file_naming_fields(const std::filesystem::path& path);

// Reads one record from a whole text (text form); only white space may follow it.
template <class T>
T read_json_text(std::string_view text);

// Parses a whole text into a value tree (text form rules: nesting limit, trailing check,
// same error texts with their position suffix). Repeated keys keep the last value.
nlohmann::json parse_json_text(std::string_view text);
// The same from a file, read through the stream form.
nlohmann::json parse_json_file(const std::filesystem::path& path);

// Prints a value tree; no line break after the document.
std::string print_json(const nlohmann::json& value, Layout layout = Layout::pretty);
void print_json(std::string& out, const nlohmann::json& value, Layout layout = Layout::pretty);

// Shortest text that reads back to the same double: plain notation from 1e-5 to below 1e16
// (always with a fractional digit), scientific otherwise ("1e16", "1.5e-7").
std::string format_double(double value);

// Appends `text` as a JSON string (quotes and the engine's escapes).
void append_json_string(std::string& out, std::string_view text);

}  // namespace orvan::engine::json

// Declares, inside a record struct, its tree reader and its tree and direct writers:
//   from_value(tree) -> record (messages without a position suffix),
//   to_value() -> tree, to_json(layout) -> text / appended to a text.
// Writers throw base::Error "path contains invalid UTF-8 characters" and produce nothing
// when a path cannot be written.
#define ORVAN_JSON_RECORD(T)                                                     \
  static T from_value(const nlohmann::json& value);                              \
  nlohmann::json to_value() const;                                               \
  std::string to_json(::orvan::engine::json::Layout layout) const;               \
  void to_json(std::string& out, ::orvan::engine::json::Layout layout) const;
