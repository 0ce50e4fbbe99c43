// One row of a command's option list: "# ", the option right-aligned in 16, a tab, the
// description padded to 32, a tab, the default.
#pragma once

#include <string>

namespace orvan::refhits {

inline std::string help_row(const std::string& option, const std::string& text, const std::string& fallback) {
  std::string out = "# ";
  if (option.size() < 16) out += std::string(16 - option.size(), ' ');
  out += option + "\t" + text;
  if (text.size() < 32) out += std::string(32 - text.size(), ' ');
  return out + "\t" + fallback + "\n";
}

}  // namespace orvan::refhits
