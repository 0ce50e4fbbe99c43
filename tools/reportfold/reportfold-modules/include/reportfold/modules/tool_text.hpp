#pragma once

// Reading the text outputs of outside tools, shared by the parser modules: lines, fields, the strict
// number forms and the cell value rule, typed lookups in JSON documents, and module logging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportfold/config/log.hpp"
#include "reportfold/config/value.hpp"
#include "reportfold/modules/base_module.hpp"

namespace orvan::reportfold::modules {

// sample -> record (field -> value, a JSON object); the order of samples is not kept.
using SampleData = std::unordered_map<std::string, Json>;

// Lines cut at "\n", a "\r" before it dropped; a final "\n" adds no empty line.
std::vector<std::string_view> text_lines(std::string_view text);
// Fields at every `sep`, empty ones kept ("a\t" gives two).
std::vector<std::string_view> split_at(std::string_view text, char sep);
// Words between runs of white space.
std::vector<std::string_view> split_words(std::string_view text);
std::string_view trim(std::string_view text);
// Without the white space (ASCII and the Unicode space characters) at the end, or at both ends.
std::string_view trim_unicode_end(std::string_view text);
std::string_view trim_unicode(std::string_view text);
// Words between runs of Unicode white space (the White_Space property).
std::vector<std::string_view> split_white_space(std::string_view text);
// Each character by its simple Unicode lower-case mapping; bytes that are not UTF-8 kept.
std::string unicode_lower(std::string_view text);
// The character's full Unicode upper-case mapping (one or more characters: a sharp s is "SS");
// a code point that is not UTF-8 is nothing.
std::optional<std::string> unicode_upper_char(char32_t cp);
// Each character by its full Unicode upper-case mapping; bytes that are not UTF-8 kept.
std::string unicode_upper(std::string_view text);
// The first character through its full upper-case mapping, the rest as it is.
std::string capitalise_word(std::string_view word);

// An optional "+" or "-", then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> strict_int(std::string_view text);
// Decimal float syntax with no blanks (sign, digits with an optional point and exponent), or inf,
// infinity and nan in any case; a value too large to hold is infinite.
std::optional<double> strict_float(std::string_view text);
// A float as stored: a number when finite, null otherwise.
Json float_json(double value);
// A float as a key: the fewest digits that read back, never an exponent, no ".0" on whole
// numbers; "NaN", "inf" and "-inf".
std::string shortest_decimal(double value);
// A table cell's value: "" stays text, an integer, else a float (null when not finite), else text.
Json coerce_cell(std::string_view text);

// A header and a row of cells paired by position up to the shorter: each cell trimmed (Unicode
// white space), stored as a number (null when not finite) when it reads as one, else as text;
// empty cells left out, a repeated name keeping its later cell.
Json typed_row(const std::vector<std::string_view>& names, const std::vector<std::string_view>& cells);

// The member's text, or empty when absent or not text (a found-file record's "f", "root", ...).
std::string text_entry(const Json& record, const char* key);
// A JSON integer within the signed 64-bit range (not 1.0, not a float).
std::optional<std::int64_t> json_int(const Json& value, const char* key);

// Records with their fields as the General Statistics and table sections take them.
SampleValues sample_values(const SampleData& data);

// The configured read or base count settings (column title prefix, description, multiplier), copied
// under the configuration's lock so that the report services called with them may take it again.
struct CountSettings {
  std::string prefix;
  std::string desc;
  double multiplier = 0;
};
CountSettings read_count_settings();
CountSettings base_count_settings();

// Logs under "reportfold_modules::<module>", formatting only what the level lets through.
class ModuleLog {
 public:
  explicit ModuleLog(std::string_view module) : target_("reportfold_modules::" + std::string(module)) {}
  bool on(LogLevel level) const { return log_enabled(level); }
  void operator()(LogLevel level, const std::string& message) const {
    if (log_enabled(level)) log(level, target_, message);
  }

 private:
  std::string target_;
};

}  // namespace orvan::reportfold::modules
