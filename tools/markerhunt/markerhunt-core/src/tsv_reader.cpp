/*
 * Reads a tab-separated text file into rows whose cells follow the caller's column list, whatever
 * the column order in the file. read_named_rows loads the whole file, has split_records cut it
 * into records, takes the first as the header and matches the others to the columns by name. Text
 * encoding and numeric cells are checked on the way, and the first bad record ends the read with a
 * CoreError that tells its place. The cells are returned as text, so parse_float and parse_int32
 * serve both as checks here and as converters for callers.
 */
#include "tsv_reader.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core_error.hpp"
#include "file_text.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::markerhunt::tsv {
namespace {

// One line of the table with its place for error messages. Records count from 0 with the header
// included, lines count from 1, and byte is the offset of the record's first character.
struct Record {
  std::vector<std::string> fields;
  std::uint64_t number = 0, line = 0, byte = 0;
};

// Only a is lowered, so b must be given in lower case.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Splits the whole text into records; empty lines give no record.
std::vector<Record> split_records(const std::string& text) {
  std::vector<Record> records;
  std::size_t i = 0;
  std::uint64_t line = 1, number = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // An empty line is skipped.
    if (text[i] == '\n') {
      ++i;
      ++line;
      continue;
    }
    // A lone carriage return and the pair with a newline each count as one line end.
    if (text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
      ++line;
      continue;
    }
    Record rec;
    // Skipped empty lines don't use up a number, so the header is record 0 even after leading
    // blank lines.
    rec.number = number++;
    rec.line = line;
    rec.byte = i;
    std::string field;
    bool ended = false;
    while (!ended) {
      field.clear();
      // A quote has meaning only as the first character of a field. Inside, tabs and line breaks
      // are data and a doubled quote stands for one, so "a""b" yields a"b. Text after the closing
      // quote is appended up to the next tab, and an unclosed quote runs to the end of the text.
      if (i < n && text[i] == '"') {
        ++i;
        while (i < n) {
          if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field.push_back(text[i++]);
        }
      }
      while (i < n && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') field.push_back(text[i++]);
      rec.fields.push_back(field);
      if (i >= n) {
        ended = true;
      } else if (text[i] == '\t') {
        // The loop goes round once more after a tab, even at the end of the text, so a trailing
        // tab yields a last empty field.
        ++i;
      } else {
        if (text[i] == '\r') {
          ++i;
          if (i < n && text[i] == '\n') ++i;
        } else {
          ++i;
        }
        ++line;
        ended = true;
      }
    }
    records.push_back(std::move(rec));
  }
  return records;
}

std::string deserialize_error(const Record& r, const std::string& message) {
  return "CSV deserialize error: record " + std::to_string(r.number) + " (line: " + std::to_string(r.line) +
         ", byte: " + std::to_string(r.byte) + "): " + message;
}

// The first field that is not valid UTF-8, with the byte index of the bad text.
std::optional<std::pair<std::size_t, std::size_t>> bad_utf8(const Record& r) {
  for (std::size_t f = 0; f < r.fields.size(); ++f) {
    const std::string& s = r.fields[f];
    std::size_t i = 0;
    while (i < s.size()) {
      // A length of 0 marks an invalid sequence. The index returned is relative to the field, not
      // to the file.
      std::size_t len = base::utf8::sequence_length(s, i);
      if (len == 0) return std::make_pair(f, i);
      i += len;
    }
  }
  return std::nullopt;
}

// Returns the reason for a refusal, or nothing if the cell is fine. The parsed number is thrown
// away, and text columns pass unchecked.
std::optional<std::string> check_cell(const Column& c, std::string_view cell) {
  std::string reason;
  if (c.kind == CellKind::Float && !parse_float(cell, reason)) return reason;
  if (c.kind == CellKind::Int32 && !parse_int32(cell, reason)) return reason;
  return std::nullopt;
}

}  // namespace

// Checks the spelling by hand before strtod sees it, since strtod alone would also take leading
// blanks, hexadecimal floats and trailing text. "1.", ".5" and "-inf" pass; ".", "1e" and " 1"
// fail. reason is set only on failure.
std::optional<double> parse_float(std::string_view cell, std::string& reason) {
  if (cell.empty()) {
    reason = "cannot parse float from empty string";
    return std::nullopt;
  }
  std::string_view body = cell;
  if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
  bool ok = false;
  if (ieq(body, "inf") || ieq(body, "infinity") || ieq(body, "nan")) {
    ok = true;
  } else {
    std::size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
      ++i;
      while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits > 0 && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
      std::size_t e = j;
      while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
      if (j > e)
        i = j;
      else
        i = body.size() + 1;  // an exponent without digits
    }
    ok = digits > 0 && i == body.size();
  }
  if (!ok) {
    reason = "invalid float literal";
    return std::nullopt;
  }
  // strtod needs a terminated string, which a string_view does not promise.
  std::string text(cell);
  return std::strtod(text.c_str(), nullptr);
}

// Takes decimal digits with an optional sign, or hexadecimal digits after "0x". The two don't mix:
// "-0x1" is read as decimal and fails at the x, as does a bare "0x".
std::optional<std::int32_t> parse_int32(std::string_view cell, std::string& reason) {
  if (cell.empty()) {
    reason = "cannot parse integer from empty string";
    return std::nullopt;
  }
  int base = 10;
  bool negative = false;
  std::string_view digits = cell;
  if (cell.size() > 2 && cell[0] == '0' && cell[1] == 'x') {
    base = 16;
    digits = cell.substr(2);
  } else if (cell[0] == '+' || cell[0] == '-') {
    negative = cell[0] == '-';
    digits = cell.substr(1);
    if (digits.empty()) {
      reason = "invalid digit found in string";
      return std::nullopt;
    }
  }
  std::int64_t value = 0;
  for (char ch : digits) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else {
      reason = "invalid digit found in string";
      return std::nullopt;
    }
    value = value * base + d;
    // Stops long input before the 64-bit value can overflow. The limit is looser than the target
    // type, so the exact range is tested after the loop: 0xFFFFFFFF gets through here and is
    // refused below.
    if (value > (std::int64_t{1} << 32)) {
      reason = negative ? "number too small to fit in target type" : "number too large to fit in target type";
      return std::nullopt;
    }
  }
  // The sign is applied in 64 bits, so -2147483648 is accepted although its magnitude does not fit
  // in 32.
  if (negative) value = -value;
  if (value > INT32_MAX) {
    reason = "number too large to fit in target type";
    return std::nullopt;
  }
  if (value < INT32_MIN) {
    reason = "number too small to fit in target type";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Each returned row has one cell per requested column, in the order of columns. An empty file or a
// lone header gives no rows, and an optional column that is absent gives an empty string, just
// like an empty cell.
std::vector<std::vector<std::string>> read_named_rows(const std::filesystem::path& path,
                                                      const std::vector<Column>& columns,
                                                      std::string_view record_name) {
  std::string error;
  auto read = read_whole_file(path, error);
  if (!read) throw CoreError(CoreErrorKind::Csv, error);
  const std::string text = std::move(*read);
  std::vector<Record> records = split_records(text);
  std::vector<std::vector<std::string>> rows;
  if (records.empty()) return rows;
  const Record& header = records[0];
  // A header that is not valid UTF-8 cannot be matched by name, so the columns are then taken by
  // position.
  const bool named = !bad_utf8(header);
  for (std::size_t r = 1; r < records.size(); ++r) {
    const Record& rec = records[r];
    // The whole record is tested, so bad text in a column nobody asked for also stops the read.
    if (auto bad = bad_utf8(rec)) {
      throw CoreError(CoreErrorKind::Csv, "CSV parse error: record " + std::to_string(rec.number) + " (line " +
                                              std::to_string(rec.line) + ", field: " + std::to_string(bad->first) +
                                              ", byte: " + std::to_string(rec.byte) +
                                              "): invalid utf-8: invalid UTF-8 in field " + std::to_string(bad->first) +
                                              " near byte index " + std::to_string(bad->second));
    }
    std::vector<std::string> cells(columns.size());
    if (!named) {
      // Only columns that are not optional count towards the minimum length. Fields beyond the
      // requested columns are ignored.
      std::size_t need = 0;
      for (const Column& c : columns) need += c.kind == CellKind::OptionalText ? 0 : 1;
      if (rec.fields.size() < need) {
        throw CoreError(CoreErrorKind::Csv,
                        deserialize_error(rec, "invalid length " + std::to_string(rec.fields.size()) + ", expected " +
                                                   std::string(record_name)));
      }
      for (std::size_t c = 0; c < columns.size() && c < rec.fields.size(); ++c) {
        if (auto why = check_cell(columns[c], rec.fields[c])) {
          throw CoreError(CoreErrorKind::Csv, deserialize_error(rec, "field " + std::to_string(c) + ": " + *why));
        }
        cells[c] = rec.fields[c];
      }
      rows.push_back(std::move(cells));
      continue;
    }
    std::vector<bool> seen(columns.size(), false);
    for (std::size_t h = 0; h < header.fields.size(); ++h) {
      // A record shorter than the header is refused even if the lacking field was not requested,
      // while surplus fields at its end are ignored.
      if (h >= rec.fields.size()) {
        throw CoreError(CoreErrorKind::Csv, deserialize_error(rec, "expected field, but got end of row"));
      }
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (header.fields[h] != columns[c].name) continue;
        // Two header fields with the same requested name are an error, found at the first data
        // record.
        if (seen[c]) {
          throw CoreError(CoreErrorKind::Csv,
                          deserialize_error(rec, "duplicate field `" + std::string(columns[c].name) + "`"));
        }
        seen[c] = true;
        if (auto why = check_cell(columns[c], rec.fields[h])) {
          throw CoreError(CoreErrorKind::Csv, deserialize_error(rec, "field " + std::to_string(h) + ": " + *why));
        }
        cells[c] = rec.fields[h];
        break;
      }
    }
    // Required columns that the header lacks are reported here, also at the first data record, so
    // a file with only a header raises no error.
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (!seen[c] && columns[c].kind != CellKind::OptionalText) {
        throw CoreError(CoreErrorKind::Csv,
                        deserialize_error(rec, "missing field `" + std::string(columns[c].name) + "`"));
      }
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace orvan::markerhunt::tsv
