/*
 * Pulls JSON out of a string or a file descriptor one byte at a time and turns it into numbers,
 * strings and buffered values, or skips it. Callers look at a byte with peek(), consume it with
 * eat(), and build token rules and container walks on that pair, which also keeps the line and
 * column shared by the error builders. Walking an object or array runs enter(), eat() for the
 * bracket, next_key() or next_element() until false, leave(), then end_map() or end_seq() for the
 * closing bracket. Failures are thrown as JsonFault; as one travels outward it can gain a position
 * through fix() and a field path through within(), which named_text() finally turns into a
 * sentence for the document's writer.
 */
#include "records/json_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <orvan/base/json.hpp>

#include "orvan/base/quoted.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"

namespace orvan::engine::json {

namespace {
// Sizes both the allocation in over_fd() and the read in fill(); the two must agree, or read()
// could write past the buffer.
constexpr std::size_t kStreamBuffer = 8192;

// Takes an int so that the -1 peek() gives at the end of input is simply not a digit, which lets
// digit loops stop there without a separate test.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15 for a hex digit of either case and -1 for other input; decode_hex_escape() relies
// on the negative result to refuse the escape.
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string JsonFault::text() const {
  if (!positioned) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Builds the path from the inside out, so the innermost reader must call it first. Starting from
// "files", a call with "[0]" gives "[0].files" and one with "samples" then gives
// "samples[0].files"; the dot is left out before a bracket. Faults without an expected word, such
// as a missing or duplicate field, gather no path.
void JsonFault::within(std::string_view step) {
  if (expected.empty()) return;
  if (field.empty()) {
    field = step;
  } else {
    field = std::string(step) + (field.front() == '[' ? "" : ".") + field;
  }
}

namespace {

// The value as the person wrote it, from what the type and value faults say was found.
std::string written_value(std::string_view found) {
  // Cuts off the prefix and the closing backquote, so "integer `4`" becomes "4". The size test
  // guarantees there is a last character to drop, which keeps the length from wrapping below zero.
  auto between = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!found.starts_with(prefix) || found.size() < prefix.size() + 1) return std::nullopt;
    return std::string(found.substr(prefix.size(), found.size() - prefix.size() - 1));
  };
  // Skips the seven characters of "string " and keeps the opening quote, so the person sees the
  // text quoted as in the document. These prefixes must match what describe_number(),
  // describe_string() and describe() produce; a reworded description would fall through to the
  // last line and be shown whole.
  if (found.starts_with("string \"")) return std::string(found.substr(7));
  for (std::string_view prefix : {"integer `", "floating point `", "boolean `"}) {
    if (auto value = between(prefix)) return *value;
  }
  if (found == "sequence") return "[…]";
  if (found == "map") return "{…}";
  return std::string(found);
}

// std::to_string takes the 8-bit and 16-bit limits as int, so they print as numbers and not as
// characters: for std::uint8_t the range reads "de 0 à 255".
template <class T>
std::string integer_range() {
  return "un nombre entier de " + std::to_string(std::numeric_limits<T>::min()) + " à " +
         std::to_string(std::numeric_limits<T>::max()) + ", sans guillemets";
}

// What a field of that kind allows, named by the word after "expected".
std::string allowed_values(std::string_view word) {
  if (word == "u8") return integer_range<std::uint8_t>();
  if (word == "u16") return integer_range<std::uint16_t>();
  if (word == "u32") return integer_range<std::uint32_t>();
  // The type's own bound (2^64 - 1) tells a person nothing: the field's range is checked later.
  if (word == "u64" || word == "usize") return "un nombre entier positif ou nul, sans guillemets";
  if (word == "i32") return integer_range<std::int32_t>();
  if (word == "i64") return integer_range<std::int64_t>();
  if (word == "f64") return "un nombre, sans guillemets";
  if (word == "a string") return "un texte entre guillemets";
  if (word == "path string") return "un chemin entre guillemets";
  if (word == "a boolean") return "true ou false, sans guillemets";
  if (word == "a sequence") return "une liste entre crochets [ ]";
  if (word == "a map" || word.starts_with("struct ")) return "un objet entre accolades { }";
  // A word with no entry here is shown as it stands, so a new expected word still gives a usable
  // message until a phrase is added for it.
  return std::string(word);
}

}  // namespace

std::string JsonFault::named_text() const {
  // Works on a copy whose message is replaced, so text() still adds the position and this fault
  // stays unchanged. The list is filled for two or more missing keys; a single one takes the plain
  // path below.
  if (!missing.empty()) {
    std::string all = "missing fields ";
    for (std::size_t i = 0; i < missing.size(); ++i) all += (i ? ", `" : "`") + missing[i] + "`";
    JsonFault listed = *this;
    listed.message = all;
    return listed.text();
  }
  // A wrong value at the root of the document passes through no named field, so there is nothing
  // to put in front and the plain text is used.
  if (field.empty() || expected.empty()) return text();
  return field + " = " + written_value(found) + " : valeurs permises : " + allowed_values(expected) + " (" + text() +
         ")";
}

const char* code_text(Code code) {
  // The switch has no default label, so a compiler that checks enum coverage can point out a code
  // added without its text.
  switch (code) {
    case Code::eof_list:
      return "EOF while parsing a list";
    case Code::eof_object:
      return "EOF while parsing an object";
    case Code::eof_string:
      return "EOF while parsing a string";
    case Code::eof_value:
      return "EOF while parsing a value";
    case Code::expected_colon:
      return "expected `:`";
    case Code::expected_list_comma_or_end:
      return "expected `,` or `]`";
    case Code::expected_object_comma_or_end:
      return "expected `,` or `}`";
    case Code::expected_ident:
      return "expected ident";
    case Code::expected_value:
      return "expected value";
    case Code::expected_double_quote:
      return "expected `\"`";
    case Code::invalid_escape:
      return "invalid escape";
    case Code::invalid_number:
      return "invalid number";
    case Code::number_out_of_range:
      return "number out of range";
    case Code::invalid_unicode:
      return "invalid unicode code point";
    case Code::control_character:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::key_must_be_string:
      return "key must be a string";
    case Code::lone_leading_surrogate:
      return "lone leading surrogate in hex escape";
    case Code::trailing_comma:
      return "trailing comma";
    case Code::trailing_characters:
      return "trailing characters";
    case Code::unexpected_end_of_hex_escape:
      return "unexpected end of hex escape";
    case Code::recursion_limit:
      return "recursion limit exceeded";
  }
  return "";
}

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::u64:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::i64:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::f64:
      return "floating point `" + format_double(n.f) + "`";
  }
  return {};
}

// The text is escaped before it enters a message, so control characters in the document do not
// reach the output raw.
std::string describe_string(std::string_view s) { return "string " + base::escaped_text(s, base::kMessageNulStyle); }

std::string describe(const Content& c) {
  switch (c.kind) {
    case Content::Kind::null:
      return "null";
    case Content::Kind::boolean:
      return c.boolean ? "boolean `true`" : "boolean `false`";
    case Content::Kind::number:
      return describe_number(c.number);
    case Content::Kind::string:
      return describe_string(c.string);
    case Content::Kind::seq:
      return "sequence";
    case Content::Kind::map:
      return "map";
  }
  return {};
}

// Besides the message, the two parts are kept separately because within() and named_text() work
// from them. An empty expected word would switch both off.
JsonFault invalid_type(std::string_view found, std::string_view expected) {
  JsonFault fault("invalid type: " + std::string(found) + ", expected " + std::string(expected));
  fault.found = found;
  fault.expected = expected;
  return fault;
}
JsonFault invalid_value(std::string_view found, std::string_view expected) {
  JsonFault fault("invalid value: " + std::string(found) + ", expected " + std::string(expected));
  fault.found = found;
  fault.expected = expected;
  return fault;
}
JsonFault invalid_length(std::uint64_t count, std::string_view expected) {
  return JsonFault("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}
JsonFault missing_field(std::string_view key) { return JsonFault("missing field `" + std::string(key) + "`"); }
JsonFault missing_fields(const std::vector<std::string_view>& keys) {
  // The at() call throws std::out_of_range for an empty list, so callers must pass at least one
  // key. With exactly one key the message already says everything and the list stays empty.
  JsonFault fault = missing_field(keys.at(0));
  if (keys.size() > 1) fault.missing.assign(keys.begin(), keys.end());
  return fault;
}
JsonFault duplicate_field(std::string_view key) { return JsonFault("duplicate field `" + std::string(key) + "`"); }

namespace {
// Words the choices by their number: "`a`", "`a` or `b`", or "one of `a`, `b`, `c`". The callers
// handle an empty list themselves, since it would leave a dangling "one of ".
std::string one_of(const std::vector<std::string_view>& names) {
  std::string out;
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}
}  // namespace

JsonFault unknown_field(std::string_view key, const std::vector<std::string_view>& keys) {
  if (keys.empty()) return JsonFault("unknown field `" + std::string(key) + "`, there are no fields");
  return JsonFault("unknown field `" + std::string(key) + "`, expected " + one_of(keys));
}

JsonFault unknown_variant(std::string_view name, const std::vector<std::string_view>& names) {
  if (names.empty()) return JsonFault("unknown variant `" + std::string(name) + "`, there are no variants");
  return JsonFault("unknown variant `" + std::string(name) + "`, expected " + one_of(names));
}

// ---------------------------------------------------------------------------------------------
// Byte access

JsonReader JsonReader::over_text(std::string_view text) {
  JsonReader r;
  r.data_ = text.data();
  r.end_ = text.size();
  // Marking the input as ended from the start keeps peek() from calling fill(), which would need a
  // descriptor and a buffer that this form does not have.
  r.eof_ = true;
  return r;
}

JsonReader JsonReader::over_fd(int fd) {
  JsonReader r;
  r.stream_ = true;
  r.fd_ = fd;
  // The buffer lives on the heap so that data_ still points at it after the reader is moved, as
  // the move hands over ownership without relocating the bytes.
  r.storage_ = std::make_unique<char[]>(kStreamBuffer);
  r.data_ = r.storage_.get();
  return r;
}

JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader::~JsonReader() = default;

// Replaces the whole buffer, so it may run only once pos_ has reached end_; unread bytes would be
// lost otherwise. A short read is normal and simply gives a smaller end_, while zero bytes means
// the end of input and returns false.
bool JsonReader::fill() {
  for (;;) {
    ssize_t n = ::read(fd_, storage_.get(), kStreamBuffer);
    if (n < 0) {
      // A signal that interrupts the read before data arrives is not a failure, so the read is
      // tried again. Other errors become a fault without a position, which fix() can add later.
      if (errno == EINTR) continue;
      throw JsonFault(platform::system_text(errno));
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return n > 0;
  }
}

int JsonReader::peek() {
  if (pos_ >= end_) {
    if (eof_) return -1;
    if (!fill()) {
      // The end is remembered, so later calls return -1 without reading the descriptor again. This
      // matters for terminals and pipes, where another read could block or bring new data.
      eof_ = true;
      return -1;
    }
  }
  // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would look like the -1 that
  // marks the end of input.
  auto b = static_cast<unsigned char>(data_[pos_]);
  // The flag makes repeated looks at one byte count it once. eat() clears it so that the following
  // byte is counted in turn.
  if (stream_ && !peeked_) {
    count(b);
    peeked_ = true;
  }
  return b;
}

// Needs a byte at pos_, so call it only after peek() returned something other than -1. In stream
// form that peek has already counted the byte; in text form the counting happens here.
void JsonReader::eat() {
  if (stream_) {
    peeked_ = false;
  } else {
    count(static_cast<unsigned char>(data_[pos_]));
  }
  ++pos_;
}

int JsonReader::next() {
  int c = peek();
  if (c >= 0) eat();
  return c;
}

JsonFault JsonReader::error(Code code) const { return JsonFault(code_text(code), line_, column_); }

// Gives both forms the same position for a byte that is looked at but not consumed. For "[1 2]"
// the fault is at the 2: the stream has already counted it as column 4, while text form has
// consumed three bytes and adds one here. A newline is reported as column 0 of the next line. At
// the end of input there is no byte to add.
JsonFault JsonReader::peek_error(Code code) {
  if (stream_ || pos_ >= end_) return JsonFault(code_text(code), line_, column_);
  std::uint64_t l = line_, c = column_;
  if (data_[pos_] == '\n') {
    ++l;
    c = 0;
  } else {
    ++c;
  }
  return JsonFault(code_text(code), l, c);
}

void JsonReader::fix(JsonFault& fault) const {
  // A position set closer to the fault is more exact, so it is kept; calling this again from outer
  // readers changes nothing.
  if (fault.positioned) return;
  fault.positioned = true;
  fault.line = line_;
  fault.column = column_;
}

// ---------------------------------------------------------------------------------------------
// Tokens

int JsonReader::parse_whitespace() {
  for (;;) {
    int c = peek();
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      eat();
      continue;
    }
    return c;
  }
}

// Expects the first letter to be consumed already and takes the remaining ones, as "ull" for null.
// It does not look past the word: in "nullx" the x is left for whichever rule reads next.
void JsonReader::parse_ident(const char* rest) {
  for (const char* p = rest; *p; ++p) {
    int c = next();
    if (c < 0) throw error(Code::eof_value);
    if (c != static_cast<unsigned char>(*p)) throw error(Code::expected_ident);
  }
}

namespace {
template <class R>
std::uint32_t decode_hex_escape(R& r) {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    int c = r.next();
    if (c < 0) throw r.error(Code::eof_string);
    int v = hex_value(c);
    if (v < 0) throw r.error(Code::invalid_escape);
    n = (n << 4) + static_cast<std::uint32_t>(v);
  }
  return n;
}
}  // namespace

void JsonReader::parse_str(std::string& out) {
  // Clearing first lets callers reuse one string, even one that has been moved from, as
  // parse_content() does with its key.
  out.clear();
  for (;;) {
    int c = next();
    if (c < 0) throw error(Code::eof_string);
    if (c == '"') break;
    if (c == '\\') {
      int e = next();
      if (e < 0) throw error(Code::eof_string);
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t n = decode_hex_escape(*this);
          // A low half (DC00 to DFFF) cannot come first, so it is refused before the test for a
          // high half.
          if (n >= 0xDC00 && n <= 0xDFFF) throw error(Code::lone_leading_surrogate);
          if (n >= 0xD800 && n <= 0xDBFF) {
            int p = peek();
            if (p < 0) throw error(Code::eof_string);
            eat();
            if (p != '\\') throw error(Code::unexpected_end_of_hex_escape);
            p = peek();
            if (p < 0) throw error(Code::eof_string);
            eat();
            if (p != 'u') throw error(Code::unexpected_end_of_hex_escape);
            std::uint32_t n2 = decode_hex_escape(*this);
            if (n2 < 0xDC00 || n2 > 0xDFFF) throw error(Code::lone_leading_surrogate);
            n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
          }
          base::utf8::append_code_point(out, n);
          break;
        }
        default:
          throw error(Code::invalid_escape);
      }
      continue;
    }
    // Control characters must be written as escapes. The \n and \t cases above pushed theirs
    // directly and went on with the loop, so they do not reach this test.
    if (c < 0x20) throw error(Code::control_character);
    out.push_back(static_cast<char>(c));
  }
  // Bytes are copied unchecked and validated once at the end, because a multi-byte character
  // arrives one byte at a time. The reported position is therefore just after the closing quote,
  // not at the bad byte.
  if (!base::utf8::is_valid(out)) throw error(Code::invalid_unicode);
}

// Follows the same escape letters, hex digits and control character rule as parse_str() but stores
// nothing. Surrogate pairing and UTF-8 validity are parse_str()'s checks and are not made here.
void JsonReader::ignore_str() {
  for (;;) {
    int c = next();
    if (c < 0) throw error(Code::eof_string);
    if (c == '"') return;
    if (c == '\\') {
      int e = next();
      if (e < 0) throw error(Code::eof_string);
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          decode_hex_escape(*this);
          break;
        default:
          throw error(Code::invalid_escape);
      }
      continue;
    }
    if (c < 0x20) throw error(Code::control_character);
  }
}

// Reads the digits once into both an exact 64-bit significand and a text copy. A whole number that
// fits keeps the exact value; a fraction, an exponent or an overflow switches to converting the
// text. The sign is passed in because the caller has consumed it.
Number JsonReader::parse_number(bool positive) {
  std::string text;  // digits for the floating-point conversion, only when needed
  int c = next();
  if (c < 0) throw error(Code::eof_value);
  std::uint64_t significand = 0;
  bool is_float = false;
  if (c == '0') {
    // JSON forbids leading zeros, so "01" fails at the 1, while "0", "0.5" and "0e1" go on.
    if (is_digit(peek())) throw peek_error(Code::invalid_number);
    text = "0";
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<std::uint64_t>(c - '0');
    text.push_back(static_cast<char>(c));
    for (;;) {
      int p = peek();
      if (!is_digit(p)) break;
      auto digit = static_cast<std::uint64_t>(p - '0');
      text.push_back(static_cast<char>(p));
      eat();
      if (!is_float) {
        // Tests before multiplying, so the significand cannot wrap. With 1844674407370955161 read
        // so far, a 5 gives exactly 2^64 - 1 and is accepted, while a 6 lowers the limit to
        // 1844674407370955160 and makes the number floating point.
        if (significand > (UINT64_MAX - digit) / 10) {
          is_float = true;  // too large for 64 bits: read as floating point
        } else {
          significand = significand * 10 + digit;
        }
      }
    }
  } else {
    throw error(Code::invalid_number);
  }
  int p = peek();
  if (p == '.') {
    is_float = true;
    eat();
    text.push_back('.');
    bool any = false;
    while (is_digit(p = peek())) {
      text.push_back(static_cast<char>(p));
      eat();
      any = true;
    }
    // A point needs at least one digit after it. Input that stops right after the point is
    // reported as ended, while another byte there is an invalid number.
    if (!any) {
      if (p >= 0) throw peek_error(Code::invalid_number);
      throw peek_error(Code::eof_value);
    }
    p = peek();
  }
  if (p == 'e' || p == 'E') {
    is_float = true;
    eat();
    text.push_back('e');
    p = peek();
    if (p == '+' || p == '-') {
      text.push_back(static_cast<char>(p));
      eat();
    }
    int d = next();
    if (d < 0) throw error(Code::eof_value);
    if (!is_digit(d)) throw error(Code::invalid_number);
    text.push_back(static_cast<char>(d));
    while (is_digit(p = peek())) {
      text.push_back(static_cast<char>(p));
      eat();
    }
  }
  Number n;
  if (!is_float) {
    if (positive) {
      n.kind = Number::Kind::u64;
      n.u = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      n.kind = Number::Kind::f64;
      n.f = -static_cast<double>(significand);
    } else {
      n.kind = Number::Kind::i64;
      // Negating in unsigned arithmetic also covers the smallest value: for a significand of 2^63,
      // 0 - significand is 2^63 again and the cast gives INT64_MIN, where negating a signed value
      // would overflow.
      n.i = static_cast<std::int64_t>(0 - significand);
    }
    return n;
  }
  double v = std::strtod(text.c_str(), nullptr);
  // strtod returns infinity when the magnitude is too large, as for 1e400, and JSON has no
  // infinity. A number too small to represent is not refused and comes back as zero or close to
  // it.
  if (std::isinf(v)) throw error(Code::number_out_of_range);
  n.kind = Number::Kind::f64;
  n.f = positive ? v : -v;
  return n;
}

namespace {
// Number skipping without conversion, as the reader does for values it drops.
void ignore_exponent(JsonReader& r) {
  // Consumes the e or E that the caller has only looked at. Input ending before the first exponent
  // digit gives an invalid number here, where parse_number() reports the end of input.
  r.eat();
  int p = r.peek();
  if (p == '+' || p == '-') r.eat();
  int c = r.next();
  if (!is_digit(c)) throw r.error(Code::invalid_number);
  while (is_digit(r.peek())) r.eat();
}

void ignore_decimal(JsonReader& r) {
  r.eat();
  bool any = false;
  while (is_digit(r.peek())) {
    r.eat();
    any = true;
  }
  if (!any) throw r.peek_error(Code::invalid_number);
  int p = r.peek();
  if (p == 'e' || p == 'E') ignore_exponent(r);
}

// Starts at the first digit, after any minus sign. As nothing is converted, the size of the number
// does not matter: 1e400 is skipped although parse_number() refuses it.
void ignore_integer(JsonReader& r) {
  int c = r.next();
  if (c == '0') {
    if (is_digit(r.peek())) throw r.peek_error(Code::invalid_number);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(r.peek())) r.eat();
  } else {
    throw r.error(Code::invalid_number);
  }
  int p = r.peek();
  if (p == '.') {
    ignore_decimal(r);
  } else if (p == 'e' || p == 'E') {
    ignore_exponent(r);
  }
}
}  // namespace

void JsonReader::ignore_value() {
  // Iterative, so that a deeply nested value that is only skipped cannot exhaust the stack.
  std::vector<char> frames;
  // The innermost open bracket, or 0 when there is none; frames holds the brackets further out. In
  // "[{" this is '{' while frames holds the '['.
  int enclosing = 0;
  for (;;) {
    int peek_byte = parse_whitespace();
    if (peek_byte < 0) throw peek_error(Code::eof_value);
    int frame = 0;
    switch (peek_byte) {
      case 'n':
        eat();
        parse_ident("ull");
        break;
      case 't':
        eat();
        parse_ident("rue");
        break;
      case 'f':
        eat();
        parse_ident("alse");
        break;
      case '-':
        eat();
        ignore_integer(*this);
        break;
      case '"':
        eat();
        ignore_str();
        break;
      case '[':
      case '{':
        // The current container is saved before the new one opens, so that it can be resumed after
        // the inner one closes.
        if (enclosing) frames.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        eat();
        frame = peek_byte;
        break;
      default:
        if (is_digit(peek_byte)) {
          ignore_integer(*this);
          break;
        }
        throw peek_error(Code::expected_value);
    }
    bool accept_comma;
    if (frame) {
      // Nothing has been read in a container just opened, so a comma is not accepted yet. "[,"
      // then fails at the top of the loop as an expected value.
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!frames.empty()) {
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    } else {
      // A lone scalar with no container around it is the whole value, so the skip is done.
      return;
    }
    // Runs until another value is due. One pass can close several containers, as in "]]", since
    // each closing bracket resumes the one outside it, where a comma is now allowed.
    for (;;) {
      int p = parse_whitespace();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      if ((p == ']' && frame == '[') || (p == '}' && frame == '{')) {
        // closes the frame
      } else if (p >= 0) {
        if (accept_comma) {
          throw peek_error(frame == '[' ? Code::expected_list_comma_or_end : Code::expected_object_comma_or_end);
        }
        break;
      } else {
        throw peek_error(frame == '[' ? Code::eof_list : Code::eof_object);
      }
      eat();
      // The outermost container has closed. The byte after it is not looked at and belongs to the
      // caller.
      if (frames.empty()) return;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }
    // In an object the key and its colon are skipped here, so that the top of the loop meets a
    // plain value in both kinds of container.
    if (frame == '{') {
      int p = parse_whitespace();
      if (p == '"') {
        eat();
      } else if (p >= 0) {
        throw peek_error(Code::key_must_be_string);
      } else {
        throw peek_error(Code::eof_object);
      }
      ignore_str();
      p = parse_whitespace();
      if (p == ':') {
        eat();
      } else if (p >= 0) {
        throw peek_error(Code::expected_colon);
      } else {
        throw peek_error(Code::eof_object);
      }
    }
    enclosing = frame;
  }
}

void JsonReader::parse_object_colon() {
  int p = parse_whitespace();
  if (p == ':') {
    eat();
    return;
  }
  if (p >= 0) throw peek_error(Code::expected_colon);
  throw peek_error(Code::eof_object);
}

// Meant to follow a next_key() that returned false, which leaves the '}' unconsumed. A caller that
// stops walking earlier gets a fault for whatever still stands before the bracket.
void JsonReader::end_map() {
  int p = parse_whitespace();
  if (p == '}') {
    eat();
    return;
  }
  if (p == ',') throw peek_error(Code::trailing_comma);
  if (p >= 0) throw peek_error(Code::trailing_characters);
  throw peek_error(Code::eof_object);
}

void JsonReader::end_seq() {
  int p = parse_whitespace();
  if (p == ']') {
    eat();
    return;
  }
  if (p == ',') {
    // The comma is consumed to see what follows: "]" makes it a trailing comma, and anything else
    // means elements were left unread. The fault is thus placed after the comma.
    eat();
    int q = parse_whitespace();
    if (q == ']') throw peek_error(Code::trailing_comma);
    throw peek_error(Code::trailing_characters);
  }
  if (p >= 0) throw peek_error(Code::trailing_characters);
  throw peek_error(Code::eof_list);
}

void JsonReader::end_document() {
  if (parse_whitespace() >= 0) throw peek_error(Code::trailing_characters);
}

void JsonReader::enter() {
  // The counter starts at 128, so the 127th nested level leaves 1 and the 128th reaches 0 and
  // throws. Callers run this before consuming the bracket, so the fault points at the bracket
  // itself. Each successful call needs a matching leave().
  if (--remaining_depth_ == 0) throw peek_error(Code::recursion_limit);
}

// The caller starts with first set to true and passes the same variable for the whole object. It
// decides whether a comma is required: none before the first key, one before each later key. The
// '}' is left for end_map(), and the colon for parse_object_colon().
bool JsonReader::next_key(bool& first, std::string& key) {
  int p = parse_whitespace();
  if (p == '}') return false;
  if (p == ',' && !first) {
    eat();
    p = parse_whitespace();
  } else if (p < 0) {
    throw peek_error(Code::eof_object);
  } else if (first) {
    first = false;
  } else {
    throw peek_error(Code::expected_object_comma_or_end);
  }
  if (p == '"') {
    eat();
    parse_str(key);
    return true;
  }
  // Reached only after a comma, since a '}' without one has already returned false: {"a":1,} fails
  // here.
  if (p == '}') throw peek_error(Code::trailing_comma);
  if (p < 0) throw peek_error(Code::eof_value);
  throw peek_error(Code::key_must_be_string);
}

bool JsonReader::next_element(bool& first) {
  int p = parse_whitespace();
  if (p == ']') return false;
  if (p == ',' && !first) {
    eat();
    p = parse_whitespace();
  } else if (p < 0) {
    throw peek_error(Code::eof_list);
  } else if (first) {
    first = false;
  } else {
    throw peek_error(Code::expected_list_comma_or_end);
  }
  if (p == ']') throw peek_error(Code::trailing_comma);
  if (p < 0) throw peek_error(Code::eof_value);
  // The element's first byte is left unconsumed for the value reader. For "[," this returns true
  // with the comma still there, and the value reader is the one to refuse it.
  return true;
}

// Recurses once per nested container, with enter() bounding the stack depth. A fresh Content is
// null and its boolean is false, so the null and false branches need not set those.
Content JsonReader::parse_content() {
  int p = parse_whitespace();
  if (p < 0) throw peek_error(Code::eof_value);
  Content c;
  switch (p) {
    case 'n':
      eat();
      parse_ident("ull");
      return c;
    case 't':
      eat();
      parse_ident("rue");
      c.kind = Content::Kind::boolean;
      c.boolean = true;
      return c;
    case 'f':
      eat();
      parse_ident("alse");
      c.kind = Content::Kind::boolean;
      return c;
    case '-':
      eat();
      c.kind = Content::Kind::number;
      c.number = parse_number(false);
      return c;
    case '"':
      eat();
      c.kind = Content::Kind::string;
      parse_str(c.string);
      return c;
    case '[': {
      enter();
      eat();
      c.kind = Content::Kind::seq;
      bool first = true;
      while (next_element(first)) c.seq.push_back(parse_content());
      leave();
      end_seq();
      return c;
    }
    case '{': {
      enter();
      eat();
      c.kind = Content::Kind::map;
      bool first = true;
      std::string key;
      while (next_key(first, key)) {
        parse_object_colon();
        // Parsed into its own variable before the key is moved, so the pair is added once the
        // value is complete. Pairs are appended without a lookup, which is what preserves repeats
        // and order.
        Content value = parse_content();
        c.map.emplace_back(std::move(key), std::move(value));
      }
      leave();
      end_map();
      return c;
    }
    default:
      if (is_digit(p)) {
        c.kind = Content::Kind::number;
        c.number = parse_number(true);
        return c;
      }
      throw peek_error(Code::expected_value);
  }
}

// Expects white space to be skipped already. Scalars are read in full so the message can quote
// them, and a malformed one throws its own syntax fault instead; for an array or object only the
// bracket is looked at.
JsonFault JsonReader::peek_invalid_type(std::string_view expected) {
  int p = peek();
  JsonFault fault;
  switch (p) {
    case 'n':
      eat();
      parse_ident("ull");
      fault = invalid_type("null", expected);
      break;
    case 't':
      eat();
      parse_ident("rue");
      fault = invalid_type("boolean `true`", expected);
      break;
    case 'f':
      eat();
      parse_ident("alse");
      fault = invalid_type("boolean `false`", expected);
      break;
    case '-': {
      eat();
      Number n = parse_number(false);
      fault = invalid_type(describe_number(n), expected);
      break;
    }
    case '"': {
      eat();
      std::string s;
      parse_str(s);
      fault = invalid_type(describe_string(s), expected);
      break;
    }
    case '[':
      fault = invalid_type("sequence", expected);
      break;
    case '{':
      fault = invalid_type("map", expected);
      break;
    default:
      if (is_digit(p)) {
        Number n = parse_number(true);
        fault = invalid_type(describe_number(n), expected);
        break;
      }
      // This fault already has its position, so it is returned without going through fix().
      return peek_error(Code::expected_value);
  }
  // The position is where reading stopped. For "42," text form gives column 2, but the stream has
  // already looked at the comma and gives column 3.
  fix(fault);
  return fault;
}

// ---------------------------------------------------------------------------------------------
// Tree conversions

Content content_from_tree(const nlohmann::json& value) {
  Content c;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      c.kind = Content::Kind::boolean;
      c.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      c.kind = Content::Kind::number;
      // The kind is left alone because a Number starts as u64.
      c.number.u = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      c.kind = Content::Kind::number;
      auto v = value.get<std::int64_t>();
      // A non-negative value is stored as u64 even when the tree holds it as signed, matching how
      // parse_number() classifies it, so both sources give the same Content.
      if (v >= 0) {
        c.number.u = static_cast<std::uint64_t>(v);
      } else {
        c.number.kind = Number::Kind::i64;
        c.number.i = v;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      c.kind = Content::Kind::number;
      c.number.kind = Number::Kind::f64;
      c.number.f = value.get<double>();
      break;
    case nlohmann::json::value_t::string:
      c.kind = Content::Kind::string;
      c.string = value.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
      c.kind = Content::Kind::seq;
      for (const auto& v : value) c.seq.push_back(content_from_tree(v));
      break;
    case nlohmann::json::value_t::object:
      c.kind = Content::Kind::map;
      // A plain nlohmann::json object iterates in sorted key order, so the order of the source
      // document is not recovered here.
      for (auto it = value.begin(); it != value.end(); ++it) {
        c.map.emplace_back(it.key(), content_from_tree(it.value()));
      }
      break;
    // Null needs no work, since a new Content is null. Other tree types without a JSON
    // counterpart, such as binary, also end up as null.
    default:
      break;
  }
  return c;
}

nlohmann::json tree_from_content(const Content& c) {
  switch (c.kind) {
    case Content::Kind::null:
      return nullptr;
    case Content::Kind::boolean:
      return c.boolean;
    case Content::Kind::number:
      switch (c.number.kind) {
        case Number::Kind::u64:
          return c.number.u;
        case Number::Kind::i64:
          return c.number.i;
        case Number::Kind::f64:
          return c.number.f;
      }
      return nullptr;
    case Content::Kind::string:
      return c.string;
    case Content::Kind::seq: {
      // Created as an array explicitly, so an empty sequence becomes [] and not null; the map case
      // does the same with object().
      auto out = nlohmann::json::array();
      for (const auto& v : c.seq) out.push_back(tree_from_content(v));
      return out;
    }
    case Content::Kind::map: {
      auto out = nlohmann::json::object();
      // Assigning by key keeps the last of several repeated keys: {"a":1,"a":2} becomes {"a":2}.
      // Code that must detect duplicates has to look at the Content before this conversion.
      for (const auto& [k, v] : c.map) out[k] = tree_from_content(v);
      return out;
    }
  }
  return nullptr;
}

}  // namespace orvan::engine::json
