/*
 * Compiles a small text template language and expands it against a JSON value. `Template::compile`
 * cuts the text into lines, `tokenize_line` turns each line into tokens, and a stack of open
 * sections folds these into a tree of nodes. `Template::expand` walks that tree with `execute`,
 * while a `Context` stack tracks the JSON value each section has entered. Failures travel as
 * `TemplateError` values in variants and optionals, and the first one ends the compilation or
 * expansion.
 */
#include "orvan/asmqual/report/jsontemplate.hpp"

#include <cstdio>
#include <cstdlib>

#include "orvan/base/quoted.hpp"

namespace orvan::asmqual::report {

namespace {

using Kind = TemplateError::Kind;

TemplateError err(Kind k, std::string m) { return TemplateError{k, std::move(m)}; }

// Decodes one UTF-8 code point at `i` (a stray byte stands for itself) and advances `i`.
unsigned next_cp(std::string_view s, std::size_t& i) {
  // The caller must ensure `i < s.size()`, since this byte is read without a check.
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (need == 1 || i + need > s.size()) {
    ++i;
    return c;
  }
  // The shift leaves just the payload bits of the lead byte: 5, 4 or 3 bits for sequences of 2, 3
  // or 4 bytes. The bytes E2 80 83 start as 0x2, become 0x80 and end as 0x2003, an em space.
  unsigned cp = c & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    // On a bad continuation byte only the lead byte is consumed, so the bytes after it are decoded
    // again on their own.
    if ((d & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += need;
  return cp;
}

// Holds for the same code points as Python's `str.isspace`, including the separators 0x1C to 0x1F.
bool is_space_cp(unsigned cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

bool all_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_space_cp(next_cp(s, i))) return false;
  }
  return true;
}

// Length in bytes of the white space at the start of `s`.
std::size_t leading_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (!is_space_cp(next_cp(s, j))) break;
    i = j;
  }
  return i;
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view trim(std::string_view s) {
  s.remove_prefix(leading_space(s));
  while (!s.empty()) {
    // Trailing white space: step back over one code point at a time.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t j = start;
    if (!is_space_cp(next_cp(s, j))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// The meaning of `text` depends on the kind: the literal output, the variable name or the section
// name. `formatters` is filled only for substitutions, `repeated` matters only for sections and
// `error` only for errors.
struct Token {
  enum class Kind { Literal, Substitution, Section, Or, End, Error };
  Kind kind;
  std::string text;
  std::vector<Formatter> formatters;
  bool repeated = false;
  TemplateError error;
};

// Splits a tag at each `|`: "names|join|raw" gives the name "names" and the formatters Join and
// Raw, in that order. A part that is none of the three known words adds no formatter.
Token substitution(std::string_view tag_text) {
  Token t{Token::Kind::Substitution, {}, {}, false, {}};
  std::size_t at = tag_text.find('|');
  t.text = std::string(tag_text.substr(0, at));
  while (at != std::string_view::npos) {
    const std::size_t next = tag_text.find('|', at + 1);
    const auto part = tag_text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (part == "str") t.formatters.push_back(Formatter::Str);
    if (part == "join") t.formatters.push_back(Formatter::Join);
    if (part == "raw") t.formatters.push_back(Formatter::Raw);
    at = next;
  }
  return t;
}

Token directive_token(const Directive& d) {
  switch (d.kind) {
    case Directive::Kind::Or:
      return Token{Token::Kind::Or, {}, {}, false, {}};
    case Directive::Kind::End:
      return Token{Token::Kind::End, {}, {}, false, {}};
    case Directive::Kind::Section:
      break;
  }
  return Token{Token::Kind::Section, d.name, {}, d.repeated, {}};
}

// Splits one line, including its newline, into literal pieces and tags, then turns them into
// tokens. It does not fail itself: a bad directive becomes an Error token, which `compile` reports
// when it reaches it.
void tokenize_line(std::string_view line, std::vector<Token>& out) {
  struct Piece {
    bool tag;
    std::string_view text;  // a tag's text without its braces
  };
  std::vector<Piece> pieces;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t open = line.find('{', pos);
    // A tag runs from a `{` to the next `}` on the same line. Without a closing brace, the rest of
    // the line is literal text, brace included.
    const std::size_t close = open == std::string_view::npos ? open : line.find('}', open + 1);
    if (open == std::string_view::npos || close == std::string_view::npos) {
      pieces.push_back({false, line.substr(pos)});
      break;
    }
    if (open > pos) pieces.push_back({false, line.substr(pos, open - pos)});
    pieces.push_back({true, line.substr(open + 1, close - open - 1)});
    pos = close + 1;
  }
  std::size_t tags = 0;
  const Piece* only = nullptr;
  bool blank = true;
  for (const auto& p : pieces) {
    if (p.tag) {
      ++tags;
      only = &p;
    } else {
      blank = blank && all_space(p.text);
    }
  }
  // A comment or directive alone on its line swallows the whole line, with indentation and
  // newline, so block markers leave no blank lines in the output. Other single tags, such as a
  // variable or ".tab", fall through and keep the surrounding white space.
  if (tags == 1 && blank) {
    if (!only->text.empty() && only->text.front() == '#') return;
    const auto m = match_directive(only->text);
    if (const auto* d = std::get_if<Directive>(&m)) {
      out.push_back(directive_token(*d));
      return;
    }
  }
  for (const auto& p : pieces) {
    if (!p.tag) {
      if (!p.text.empty()) out.push_back(Token{Token::Kind::Literal, std::string(p.text), {}, false, {}});
      continue;
    }
    if (!p.text.empty() && p.text.front() == '#') continue;
    // These names must be tested before `match_directive`, which would reject them as unknown
    // directives because they start with a dot.
    const char* meta = p.text == ".tab"          ? "\t"
                       : p.text == ".space"      ? " "
                       : p.text == ".newline"    ? "\n"
                       : p.text == ".meta-left"  ? "{"
                       : p.text == ".meta-right" ? "}"
                                                 : nullptr;
    if (meta) {
      out.push_back(Token{Token::Kind::Literal, meta, {}, false, {}});
      continue;
    }
    auto m = match_directive(p.text);
    if (auto* d = std::get_if<Directive>(&m)) {
      out.push_back(directive_token(*d));
    } else if (auto* e = std::get_if<TemplateError>(&m)) {
      out.push_back(Token{Token::Kind::Error, {}, {}, false, std::move(*e)});
    } else {
      out.push_back(substitution(p.text));
    }
  }
}

// Follows Python's truth rules: null, false, zero, and empty strings, lists and objects are false.
// NaN counts as true, because it does not compare equal to 0.0.
bool truthy(const Json& v) {
  struct Visit {
    bool operator()(const Json::Null&) const { return false; }
    bool operator()(bool b) const { return b; }
    bool operator()(std::int64_t i) const { return i != 0; }
    bool operator()(double d) const { return !(d == 0.0); }
    bool operator()(const std::string& s) const { return !s.empty(); }
    bool operator()(const Json::Arr& a) const { return !a.empty(); }
    bool operator()(const Json::Obj& o) const { return !o.empty(); }
  };
  return std::visit(Visit{}, v.v);
}

// Returns null both for a missing key and for a value that is not an object. `lookup` relies on
// this to step over lists and scalars on the stack. With duplicate keys the first one wins.
const Json* find_key(const Json& v, std::string_view key) {
  const auto* o = std::get_if<Json::Obj>(&v.v);
  if (!o) return nullptr;
  for (const auto& [k, val] : *o) {
    if (k == key) return &val;
  }
  return nullptr;
}

const Json& null_value() {
  // The object is static because the context stack keeps its address.
  static const Json n = Json::null();
  return n;
}

// The stack holds borrowed pointers to the JSON values entered so far, the root at the bottom and
// the current value on top. `expand` pushes the root first, so `stack.back()` has a value to
// return; the data must outlive the context.
struct Context {
  std::vector<const Json*> stack;

  // Pushes exactly one entry on success and none on error, and the caller does the popping. Unlike
  // `lookup`, it searches only the current value, not the enclosing ones. A missing key pushes
  // null, which leads to the section's alternative.
  std::optional<TemplateError> push_section(const std::string& name) {
    if (name == "@") {
      stack.push_back(stack.back());
      return std::nullopt;
    }
    const Json& top = *stack.back();
    if (!std::holds_alternative<Json::Obj>(top.v)) {
      return err(Kind::Unsupported, "section " + base::quoted_text(name) + " sur une valeur non-objet");
    }
    const Json* found = find_key(top, name);
    stack.push_back(found ? found : &null_value());
    return std::nullopt;
  }

  std::variant<const Json*, TemplateError> lookup(const std::string& name) const {
    if (name == "@") return stack.back();
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
      const std::size_t dot = name.find('.', at);
      parts.push_back(std::string_view(name).substr(at, dot == std::string::npos ? std::string::npos : dot - at));
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    const Json* value = nullptr;
    // Only the first part of a dotted name is searched outwards from the innermost value; the
    // remaining parts must be found inside that match. For "user.name", an inner "user" without
    // "name" is an error, even if an outer "user" has one.
    for (auto it = stack.rbegin(); it != stack.rend() && !value; ++it) value = find_key(**it, parts[0]);
    if (!value) return err(Kind::UndefinedVariable, name);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      value = find_key(*value, parts[i]);
      if (!value) return err(Kind::UndefinedVariable, std::string(parts[i]));
    }
    return value;
  }
};

// Appends to `out` as it goes and returns the first error. After an error the stack may still hold
// entries and `out` partial text; `expand` discards both.
std::optional<TemplateError> execute(const std::vector<TemplateNode>& nodes, Context& ctx, std::string& out) {
  for (const auto& n : nodes) {
    switch (n.kind) {
      case TemplateNode::Kind::Literal:
        out += n.text;
        break;
      case TemplateNode::Kind::Section: {
        if (auto e = ctx.push_section(n.text)) return e;
        // This refers to the JSON value itself, not to the stack slot, so it stays valid when
        // nested sections make the stack grow.
        const Json& v = *ctx.stack.back();
        if (!n.repeated) {
          if (truthy(v)) {
            auto e = execute(n.body, ctx, out);
            ctx.stack.pop_back();
            if (e) return e;
          } else {
            // The value is popped before the alternative runs, so names there resolve in the
            // surrounding context, and "@" does not mean the false value.
            ctx.stack.pop_back();
            if (auto e = execute(n.alternative, ctx, out)) return e;
          }
          break;
        }
        const auto* arr = std::get_if<Json::Arr>(&v.v);
        // For a repeated section, null and the empty list select the alternative. Any other value
        // that is not a list is an error, even an empty string or false.
        if (std::holds_alternative<Json::Null>(v.v) || (arr && arr->empty())) {
          ctx.stack.pop_back();
          if (auto e = execute(n.alternative, ctx, out)) return e;
          break;
        }
        if (!arr) return err(Kind::Unsupported, "{.repeated section " + n.text + "} : valeur non-liste");
        for (const auto& el : *arr) {
          // While the body runs, the element lies on top of the list itself. "@" is therefore the
          // element, and names missing from it are looked up further out.
          ctx.stack.push_back(&el);
          auto e = execute(n.body, ctx, out);
          ctx.stack.pop_back();
          if (e) return e;
        }
        ctx.stack.pop_back();
        break;
      }
      case TemplateNode::Kind::Substitution: {
        auto found = ctx.lookup(n.text);
        if (auto* e = std::get_if<TemplateError>(&found)) return *e;
        // A copy, since each formatter replaces the value that the next one receives.
        Json value = *std::get<const Json*>(found);
        std::vector<Formatter> fs = n.formatters;
        // Without formatters the value is converted as with "str". Raw matches neither branch
        // below and leaves the value as it is.
        if (fs.empty()) fs.push_back(Formatter::Str);
        for (auto f : fs) {
          if (f == Formatter::Str) {
            auto s = to_string_py(value, n.text);
            if (auto* e = std::get_if<TemplateError>(&s)) return *e;
            value = Json::str(std::get<std::string>(s));
          } else if (f == Formatter::Join) {
            // Join accepts only a list of strings: ["a", "b"] becomes "a, b", while ["a", 1] is an
            // error. Formatters run from left to right, so "str" before "join" fails on a list.
            const auto* a = std::get_if<Json::Arr>(&value.v);
            if (!a) return err(Kind::Unsupported, "join sur une valeur non-liste");
            std::string joined;
            for (std::size_t i = 0; i < a->size(); ++i) {
              const auto* s = std::get_if<std::string>(&(*a)[i].v);
              if (!s) return err(Kind::Unsupported, "join sur une liste non-chaîne");
              if (i) joined += ", ";
              joined += *s;
            }
            value = Json::str(joined);
          }
        }
        // This last conversion returns strings unchanged. It matters after Raw, where a number
        // still has to become text and a list or object is refused.
        auto s = to_string_py(value, n.text);
        if (auto* e = std::get_if<TemplateError>(&s)) return *e;
        out += std::get<std::string>(s);
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string TemplateError::display() const {
  switch (kind) {
    case Kind::Syntax:
      return "gabarit : " + message;
    case Kind::UndefinedVariable:
      return "variable indéfinie : " + message;
    case Kind::Unsupported:
      break;
  }
  return "gabarit non supporté : " + message;
}

// Yields `monostate` for text that does not start with a dot, so the caller can treat it as a
// variable. Any other text gives a directive or an error.
DirectiveMatch match_directive(std::string_view tag_text) {
  if (tag_text.empty() || tag_text.front() != '.') return std::monostate{};
  const std::string_view t = tag_text.substr(1);
  // "or" may have white space around it, whereas "end" below must match exactly. Every other text
  // that starts with "or" is reported as an unsupported predicate.
  if (trim(t) == "or") return Directive{Directive::Kind::Or, {}, false};
  if (t.starts_with("or")) return err(Kind::Unsupported, "prédicat " + base::quoted_text(t) + " dans {.or}");
  if (t == "end") return Directive{Directive::Kind::End, {}, false};
  if (trim(t) == "alternates with") return err(Kind::Unsupported, "{.alternates with}");
  {
    // For "repeated section items", 8 characters are cut, then the space, then the 7 of "section",
    // leaving " items". One white space character is required and removed, and the name runs to
    // the next one. Text after the name is ignored, but a second space before it leaves an empty
    // name, so no section is recognised.
    const bool repeated = t.starts_with("repeated");
    std::string_view rest = repeated ? t.substr(8) : t;
    rest.remove_prefix(leading_space(rest));
    if (rest.starts_with("section") && rest.size() > 7) {
      rest.remove_prefix(7);
      std::size_t j = 0;
      if (is_space_cp(next_cp(rest, j))) {
        rest.remove_prefix(j);
        std::size_t end = 0;
        while (end < rest.size()) {
          std::size_t k = end;
          if (is_space_cp(next_cp(rest, k))) break;
          end = k;
        }
        if (end > 0) return Directive{Directive::Kind::Section, std::string(rest.substr(0, end)), repeated};
      }
    }
  }
  // Tested after sections, so "section x?" opens a section named "x?" and is not taken for a
  // predicate.
  if (t.starts_with("if ") || tag_text.ends_with("?"))
    return err(Kind::Unsupported, "prédicat " + base::quoted_text(t));
  return err(Kind::Syntax, "directive inconnue {." + std::string(t) + "}");
}

std::variant<Template, TemplateError> Template::compile(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    // The newline stays with its line, so literal text keeps its line breaks; a last line without
    // one is handled too.
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    tokenize_line(text.substr(pos, end - pos), tokens);
    pos = end;
  }
  // An open section that has not met its {.end}. `seen_or` tells whether new nodes go to `body` or
  // `alternative`.
  struct Frame {
    std::string name;
    bool repeated = false, seen_or = false;
    std::vector<TemplateNode> body, alternative;
  };
  Template tpl;
  std::vector<Frame> frames;
  // Must be called anew for each node, because the right list changes whenever a section opens,
  // closes or reaches its {.or}.
  auto target = [&]() -> std::vector<TemplateNode>& {
    if (frames.empty()) return tpl.nodes_;
    return frames.back().seen_or ? frames.back().alternative : frames.back().body;
  };
  for (auto& t : tokens) {
    switch (t.kind) {
      case Token::Kind::Literal:
        target().push_back(TemplateNode{TemplateNode::Kind::Literal, t.text, {}, false, {}, {}});
        break;
      case Token::Kind::Substitution:
        target().push_back(TemplateNode{TemplateNode::Kind::Substitution, t.text, t.formatters, false, {}, {}});
        break;
      case Token::Kind::Section:
        frames.push_back(Frame{t.text, t.repeated, false, {}, {}});
        break;
      case Token::Kind::Or:
        // Each section may have one {.or}; a second one gives the same error as an {.or} outside
        // any section.
        if (frames.empty() || frames.back().seen_or) return err(Kind::Syntax, "{.or} sans section ouverte");
        frames.back().seen_or = true;
        break;
      case Token::Kind::End: {
        if (frames.empty()) return err(Kind::Syntax, "{.end} en trop");
        // The frame is taken off the stack before `target()` is called, so the finished section
        // lands in its parent, or at top level if none is open.
        Frame f = std::move(frames.back());
        frames.pop_back();
        target().push_back(TemplateNode{TemplateNode::Kind::Section,
                                        std::move(f.name),
                                        {},
                                        f.repeated,
                                        std::move(f.body),
                                        std::move(f.alternative)});
        break;
      }
      case Token::Kind::Error:
        // The error takes the kind Syntax here, whatever it was before; the earlier kind remains
        // visible only in the message text.
        return err(Kind::Syntax, t.error.display());
    }
  }
  if (!frames.empty()) return err(Kind::Syntax, "trop peu de {.end} : sections non fermées");
  return tpl;
}

// The context and output are local, so one compiled template can be expanded many times with
// different data.
std::variant<std::string, TemplateError> Template::expand(const Json& data) const {
  Context ctx;
  ctx.stack.push_back(&data);
  std::string out;
  if (auto e = execute(nodes_, ctx, out)) return *e;
  return out;
}

// Converts scalars to text mostly in Python's manner: true gives "True" and floats go through
// `py_repr_float`, but null gives "null" rather than "None". Lists and objects are refused, and
// `name` serves only to word that error.
std::variant<std::string, TemplateError> to_string_py(const Json& value, std::string_view name) {
  struct Visit {
    std::string_view name;
    std::variant<std::string, TemplateError> operator()(const Json::Null&) const { return std::string("null"); }
    std::variant<std::string, TemplateError> operator()(bool b) const { return std::string(b ? "True" : "False"); }
    std::variant<std::string, TemplateError> operator()(std::int64_t i) const { return std::to_string(i); }
    std::variant<std::string, TemplateError> operator()(double d) const { return py_repr_float(d); }
    std::variant<std::string, TemplateError> operator()(const std::string& s) const { return s; }
    std::variant<std::string, TemplateError> refuse() const {
      return err(Kind::Unsupported,
                 "substitution " + base::quoted_text(name) + " d'une liste/objet (pprint.pformat non porté)");
    }
    std::variant<std::string, TemplateError> operator()(const Json::Arr&) const { return refuse(); }
    std::variant<std::string, TemplateError> operator()(const Json::Obj&) const { return refuse(); }
  };
  return std::visit(Visit{name}, value.v);
}

}  // namespace orvan::asmqual::report
