// Text written inside double quotes: a value shown inside a message, a JSON string. Every program
// escapes through `append_escaped`; the forms differ only in the choices of `EscapeStyle`, so that
// each document keeps the bytes its readers expect.
#pragma once

#include <string>
#include <string_view>

namespace orvan::base {

// How `append_escaped` writes a text. `"` and `\` are always escaped with a backslash, and line
// feed, carriage return and tab as \n, \r and \t.
struct EscapeStyle {
  // The other control characters (below U+0020, and DEL when `del_is_control`).
  enum class Controls : unsigned char {
    Kept,    // as they are
    Json,    // \u00XX (four lower-case hex digits)
    Braced,  // \u{X} (the shortest lower-case hex digits)
  };
  // Bytes from 0x80 on.
  enum class NonAscii : unsigned char {
    Kept,      // as they are, UTF-8 or not
    Repaired,  // well-formed UTF-8 kept, each maximal ill-formed subpart written as U+FFFD
    Escaped,   // each code point as \uXXXX, past U+FFFF as a UTF-16 surrogate pair; each
               // ill-formed subpart as \ufffd (the output is then plain ASCII)
  };
  Controls controls = Controls::Json;
  bool del_is_control = false;  // DEL (0x7F) written as a control character
  bool short_bf = false;        // backspace and form feed as \b and \f
  bool short_nul = false;       // NUL as \0
  NonAscii non_ascii = NonAscii::Kept;
  bool quotes = true;  // the text between double quotes
};

// Messages: control characters and DEL as \u{hex}, other bytes (UTF-8 included) as they are.
inline constexpr EscapeStyle kMessageStyle{.controls = EscapeStyle::Controls::Braced, .del_is_control = true};
// The same with NUL as \0 (the form values take in the request readers' messages).
inline constexpr EscapeStyle kMessageNulStyle{
    .controls = EscapeStyle::Controls::Braced, .del_is_control = true, .short_nul = true};
// A JSON string whose text stays UTF-8: the short escapes JSON has, other controls as \u00XX,
// ill-formed UTF-8 repaired so that the document stays JSON.
inline constexpr EscapeStyle kJsonStyle{.short_bf = true, .non_ascii = EscapeStyle::NonAscii::Repaired};
// A JSON string in ASCII only, as a Python program's json.dumps writes it by default (DEL escaped too).
inline constexpr EscapeStyle kJsonAsciiStyle{
    .del_is_control = true, .short_bf = true, .non_ascii = EscapeStyle::NonAscii::Escaped};

// Appends `text` to `out` in the given style.
void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style);
// `text` in the given style.
std::string escaped_text(std::string_view text, const EscapeStyle& style);

// `text` in double quotes; `"` and `\` are escaped with a backslash, line feed, carriage return
// and tab as \n, \r and \t, other control characters (and DEL) as \u{hex}. Other bytes, UTF-8
// included, are kept as they are (`kMessageStyle`).
std::string quoted_text(std::string_view text);

}  // namespace orvan::base
