// List options (patterns of the editing and search commands): values cut at commas outside double
// quotes, and the test for a brace quantifier that an unquoted comma cut in two.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvan::molbench {

// Every value cut at commas outside double quotes; quotes are dropped, "" inside quotes is one
// quote, empty values give nothing, empty items are kept.
std::vector<std::string> split_list_values(const std::vector<std::string>& values);
// The items of one value appended to `out` (an empty value gives one empty item).
void split_quoted_commas(std::string_view value, std::vector<std::string>& out);
// True when the item's last "{" has no "}" after it, or its first "}" no "{" before it.
bool has_unquoted_comma(std::string_view item);

// The warning for an item that looks cut at a comma.
inline constexpr std::string_view kUnquotedCommaWarning =
    "possible unquoted comma detected, please use double quotation marks for patterns containing comma, e.g., "
    "-p '\"A{2,}\"' or -p \"\\\"A{2,}\\\"\"";

}  // namespace orvan::molbench
