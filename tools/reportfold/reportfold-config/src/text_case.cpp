#include "reportfold/config/text_case.hpp"

#include <locale.h>
#include <unicode/uchar.h>
#include <wctype.h>

#include <cctype>
#include <optional>
#include <vector>

#include "orvan/base/utf8.hpp"

namespace orvan::reportfold::config {
namespace {

bool cased(std::optional<char32_t> cp) { return cp && u_hasBinaryProperty(static_cast<UChar32>(*cp), UCHAR_CASED); }
bool case_ignorable(std::optional<char32_t> cp) {
  return cp && u_hasBinaryProperty(static_cast<UChar32>(*cp), UCHAR_CASE_IGNORABLE);
}

// A capital sigma that ends a word (a cased letter before it, none after it, case-ignorable
// characters such as apostrophes or accents skipped on both sides) becomes the final sigma.
bool ends_word(const std::vector<std::optional<char32_t>>& cps, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && case_ignorable(cps[j - 1])) --j;
  if (j == 0 || !cased(cps[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < cps.size() && case_ignorable(cps[k])) ++k;
  return k == cps.size() || !cased(cps[k]);
}

// The code points of `text` as the lowering loop reads them, decoded once into `cps`.
const std::vector<std::optional<char32_t>>& code_points(std::string_view text,
                                                         std::vector<std::optional<char32_t>>& cps) {
  if (cps.empty())
    for (std::size_t pos = 0; pos < text.size();) cps.push_back(base::utf8::next_code_point(text, pos));
  return cps;
}

}  // namespace

std::string unicode_lower(std::string_view text, bool full) {
  // The C.UTF-8 locale's table, whatever locale the program runs in; plain ASCII without it.
  static const locale_t utf8_ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  // The text's code points, decoded only for a capital sigma, whose form depends on its neighbours.
  std::vector<std::optional<char32_t>> cps;
  std::size_t i = 0;
  for (std::size_t pos = 0; pos < text.size(); ++i) {
    const std::size_t start = pos;
    const auto cp = base::utf8::next_code_point(text, pos);
    if (!cp) {
      out.append(text.substr(start, pos - start));
    } else if (*cp < 0x80) {
      out += static_cast<char>(std::tolower(static_cast<int>(*cp)));
    } else if (full && *cp == 0x130) {
      out += "i\xCC\x87";
    } else if (full && *cp == 0x3A3 && ends_word(code_points(text, cps), i)) {
      out += "\xCF\x82";
    } else if (utf8_ctype) {
      base::utf8::append_code_point(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(*cp), utf8_ctype)));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace orvan::reportfold::config
