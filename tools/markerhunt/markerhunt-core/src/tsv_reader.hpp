// The reader of the tab-separated tables read by column name: TAB-separated, double-quote
// quoting, no comment character, the first record is the header row, rows of any length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::markerhunt::tsv {

enum class CellKind : std::uint8_t { Text, OptionalText, Float, Int32 };

struct Column {
  std::string_view name;
  CellKind kind;
};

// Reads the table at `path` and fills one vector of cells per data row, the cells in the
// order of `columns` (an absent optional column gives ""). `record_name` names the record in
// the positional fallback's message ("struct Family with 18 elements"). Throws CoreError Csv.
std::vector<std::vector<std::string>> read_named_rows(const std::filesystem::path& path,
                                                      const std::vector<Column>& columns, std::string_view record_name);

// Number parsing as the tables use it; nullopt plus a reason on failure.
std::optional<double> parse_float(std::string_view cell, std::string& reason);
std::optional<std::int32_t> parse_int32(std::string_view cell, std::string& reason);

}  // namespace orvan::markerhunt::tsv
