/*
 * Escapes text for HTML in one pass, so an "&" it writes is not escaped again; bytes of UTF-8
 * sequences pass unchanged.
 */
#include "orvan/base/html.hpp"

namespace orvan::base {

std::string html_escape(std::string_view text, HtmlQuotes quotes, HtmlDoubleQuote double_quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += double_quote == HtmlDoubleQuote::Named ? "&quot;" : "&#34;";
        break;
      case '\'':
        // An apostrophe left as it is fits text and double-quoted attributes, but would end a
        // single-quoted one.
        if (quotes == HtmlQuotes::Both) {
          out += "&#39;";
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace orvan::base
