#include "reportfold/config/text_case.hpp"

#include <locale.h>
#include <wctype.h>

#include <cctype>

#include "orvan/base/utf8.hpp"

namespace orvan::reportfold::config {

std::string unicode_lower(std::string_view text, bool full) {
  // The C.UTF-8 locale's table, whatever locale the program runs in; plain ASCII without it.
  static const locale_t utf8_ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto cp = base::utf8::next_code_point(text, pos);
    if (!cp) {
      out.append(text.substr(start, pos - start));
    } else if (*cp < 0x80) {
      out += static_cast<char>(std::tolower(static_cast<int>(*cp)));
    } else if (full && *cp == 0x130) {
      out += "i\xCC\x87";
    } else if (utf8_ctype) {
      base::utf8::append_code_point(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(*cp), utf8_ctype)));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace orvan::reportfold::config
