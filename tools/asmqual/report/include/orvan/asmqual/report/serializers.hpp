// The report tables as aligned text, tab-separated text (read by other programs: exact to the
// byte) and a TeX document, a table turned on its side, and the text of one cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::report {

// "-" for an absent value, else the value's text.
std::string cell_str(const std::optional<FieldValue>& value);

// Assemblies become rows and metrics columns.
std::vector<Row> transpose(const std::vector<Row>& rows);

namespace txt {
std::vector<std::string> row_cells(const Row& row);
std::string to_txt_string(const std::vector<Row>& rows, std::uint64_t min_contig);
}  // namespace txt

namespace tsv {
std::string to_tsv_string(const std::vector<Row>& rows);
}  // namespace tsv

namespace tex {
// The number read out of a cell to find a row's best value: an integer, a float, or a pair
// (a text "12 + 3 part" reads as (12, 3)).
struct FloatPair {
  double first = 0, second = 0;
  bool operator==(const FloatPair&) const = default;
};
using Number = std::variant<std::int64_t, double>;
using CellNumber = std::variant<std::int64_t, double, FloatPair>;
std::optional<Number> parse_number(std::string_view word);
std::optional<CellNumber> get_num(const std::optional<FieldValue>& value);
// `transposed` switches the highlighting of best values off.
std::string to_tex_string(const std::vector<Row>& rows, std::uint64_t min_contig, bool transposed);
}  // namespace tex

// Each writes the whole text to `path` (created or truncated) and returns the I/O error, if any.
std::error_code save_txt(const std::filesystem::path& path, const std::vector<Row>& rows, std::uint64_t min_contig);
std::error_code save_tsv(const std::filesystem::path& path, const std::vector<Row>& rows);
std::error_code save_tex(const std::filesystem::path& path, const std::vector<Row>& rows, std::uint64_t min_contig,
                         bool transposed);

}  // namespace orvan::asmqual::report
