// A value shown inside a message: in double quotes, with quotes, backslashes and control
// characters escaped, so that a name holding a line break or a quote cannot make the message
// read as something else.
#pragma once

#include <string>
#include <string_view>

namespace orvan::base {

// `text` in double quotes; `"` and `\` are escaped with a backslash, line feed, carriage return
// and tab as \n, \r and \t, other control characters (and DEL) as \u{hex}. Other bytes, UTF-8
// included, are kept as they are.
std::string quoted_text(std::string_view text);

}  // namespace orvan::base
