/*
 * Turns values into JSON text, and JSON text or files into nlohmann trees. print_json walks a tree
 * and feeds a JsonWriter, which appends to the caller's string. Commas and indentation come from a
 * stack with one frame per open container and a flag saying that a key awaits its value, so calls
 * must follow document order: a key then one value, a begin then its matching end. Parsing goes
 * through JsonReader and Content, and a JsonFault leaves as base::Error.
 */
#include "records/json_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <orvan/base/json.hpp>

#include "orvan/base/error.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "records/json_reader.hpp"

namespace orvan::engine::json {

// Without a precision, to_chars gives the fewest digits that read back to the same double; the
// point is then placed here. 1234.5 arrives as 1.2345e+03, so digits is 12345, exp10 is 3, kk is 4
// and k is -1, and the second branch writes 1234.5.
std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus sign is left for it to
  // read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;     // value = 0.digits x 10^kk
  const int k = kk - length;    // exponent of the last digit
  // Whole numbers: 100 has the one digit 1 with kk 3 and k 2, giving 100.0. Zero also lands here
  // as 0.0, while 1e16 has kk 17 and takes the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has kk -4 and gets four zeros after the point; 0.000001 has kk -5 and becomes 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the 0x20 test; the cast
    // lets UTF-8 sequences pass unchanged.
    auto c = static_cast<unsigned char>(text[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      default:
        // Continues the for loop, leaving this byte in the pending run that begins at start.
        if (c >= 0x20) continue;
    }
    out.append(text.data() + start, i - start);
    start = i + 1;
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  out.append(text.data() + start, text.size() - start);
  out.push_back('"');
}

// ---------------------------------------------------------------------------------------------

void JsonWriter::newline_indent(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
  // key has already written the comma and line break, so the value stays on the key's line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (!f.empty) out_.push_back(',');
  f.empty = false;
  if (pretty_) newline_indent(stack_.size());
}

void JsonWriter::key(std::string_view k) {
  // Needs an open object, since back on an empty stack is undefined.
  Frame& f = stack_.back();
  if (!f.empty) out_.push_back(',');
  f.empty = false;
  if (pretty_) newline_indent(stack_.size());
  append_json_string(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::open(char bracket) {
  // Must precede the push, so that the comma and indent are those of the enclosing container.
  before_value();
  out_.push_back(bracket);
  stack_.push_back(Frame{bracket == '{'});
}

void JsonWriter::close(char bracket) {
  // Read before the pop; afterwards the stack depth is the parent's, which is the indent the
  // closing bracket needs. An empty container closes at once, as [] or {}.
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (pretty_ && !empty) newline_indent(stack_.size());
  out_.push_back(bracket);
}

void JsonWriter::null_value() {
  before_value();
  out_ += "null";
}

void JsonWriter::bool_value(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void JsonWriter::u64_value(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void JsonWriter::i64_value(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void JsonWriter::f64_value(double v) {
  before_value();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  out_ += format_double(v);
}

void JsonWriter::string_value(std::string_view v) {
  before_value();
  append_json_string(out_, v);
}

// ---------------------------------------------------------------------------------------------
// Value trees

namespace {
// Unsigned integers have their own path so that values above the int64_t maximum do not turn
// negative. Binary and discarded nodes become null.
void print_tree(JsonWriter& w, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: w.null_value(); break;
    case nlohmann::json::value_t::boolean: w.bool_value(v.get<bool>()); break;
    case nlohmann::json::value_t::number_unsigned: w.u64_value(v.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_integer: w.i64_value(v.get<std::int64_t>()); break;
    case nlohmann::json::value_t::number_float: w.f64_value(v.get<double>()); break;
    case nlohmann::json::value_t::string: w.string_value(v.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::array:
      w.begin_array();
      for (const auto& e : v) print_tree(w, e);
      w.end_array();
      break;
    case nlohmann::json::value_t::object:
      w.begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.key(it.key());
        print_tree(w, it.value());
      }
      w.end_object();
      break;
    case nlohmann::json::value_t::binary: w.null_value(); break;
  }
}
}  // namespace

void print_json(std::string& out, const nlohmann::json& value, Layout layout) {
  JsonWriter w(out, layout);
  print_tree(w, value);
}

std::string print_json(const nlohmann::json& value, Layout layout) {
  std::string out;
  print_json(out, value, layout);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Whole documents into value trees

nlohmann::json parse_json_text(std::string_view text) {
  // Declared outside the try so that the handler can still pass the fault to fix before its text
  // goes into the base::Error.
  auto r = JsonReader::over_text(text);
  try {
    Content c = r.parse_content();
    r.end_document();
    return tree_from_content(c);
  } catch (JsonFault& f) {
    r.fix(f);
    throw base::Error(f.text());
  }
}

nlohmann::json parse_json_file(const std::filesystem::path& path) {
  int fd = platform::open_for_reading(path);
  auto r = JsonReader::over_fd(fd);
  try {
    Content c = r.parse_content();
    r.end_document();
    ::close(fd);
    return tree_from_content(c);
  } catch (JsonFault& f) {
    ::close(fd);
    r.fix(f);
    throw base::Error(f.text());
  }
}

}  // namespace orvan::engine::json
