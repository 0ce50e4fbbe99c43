// Terminal colours of the seq command: one SGR sequence per coloured letter.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::molbench {

std::string sgr(char letter, std::optional<std::uint16_t> fg, std::optional<std::uint16_t> bg);
std::optional<std::uint16_t> nuc_color(char c);
std::optional<std::uint16_t> amino_color(char c);
std::string colorize(bool protein, std::string_view text);
std::string colorize_quals(std::string_view quals);
std::string colorize_with_quals(bool protein, std::string_view seq, std::string_view quals);

}  // namespace orvan::molbench
