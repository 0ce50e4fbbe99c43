/*
 * Renders text templates with {{ }} output, {% %} statements and {# #} comments against a JSON
 * context. A source string is split into pieces, the pieces are parsed into a tree of statement
 * nodes whose expressions go through a lexer and a recursive descent parser, and the tree is then
 * walked to append text to the output. The whole of a template is parsed before its first node
 * runs, while an included template is loaded and parsed only when its include is reached. Errors
 * travel as exceptions and become a plain message at the public render call.
 */
#include "reportfold/report/template.hpp"

#include <cctype>
#include <memory>

#include "orvan/base/html.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::report::tmpl {
namespace {

// ---- expressions ----

struct Token {
  // Keywords such as "and", "in" or "true" are ordinary Name tokens; the parser tells them apart
  // by their text.
  enum Kind { Name, String, Number, Op, End } kind;
  std::string text;
};

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;
// Expression node that is const once built, so parents may share it. The nodes are built with
// positional aggregate initialisation, so a new or moved field means changing the initialisers in
// the parser too.
struct Expr {
  enum Kind { Literal, Var, Attr, Item, Call, Method, FilterCall, Unary, Binary, Test, List, Dict } kind;
  Json literal;
  std::string name;  // variable, attribute, method, filter, operator or test
  // The meaning depends on the position: Item holds base then key, Dict alternates key and value,
  // and Call, Method and FilterCall hold the callee, receiver or filter input first, followed by
  // the positional arguments.
  std::vector<ExprPtr> children;
  std::vector<std::pair<std::string, ExprPtr>> keywords;
  // Read for Test nodes only, where it records "is not".
  bool negated{false};
};

// Thrown by the lexer, parser and evaluator alike, and turned into the error result in
// Environment::render. Nothing in between catches it, so throwing abandons the whole render.
struct Failure {
  std::string message;
};

std::vector<Token> lex(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // The cast matters because the <cctype> functions are undefined for negative values, which
    // bytes above 127 have where char is signed.
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      out.push_back({Token::Name, s.substr(i, j - i)});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Token::Number, s.substr(i, j - i)});
      i = j;
    } else if (c == '"' || c == '\'') {
      std::string text;
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != c) {
        if (s[j] == '\\' && j + 1 < s.size()) {
          ++j;
          // A backslash before n or t gives a newline or tab; before another character it gives
          // that character, so \' can stand inside a single-quoted string.
          text += s[j] == 'n' ? '\n' : s[j] == 't' ? '\t' : s[j];
        } else {
          text += s[j];
        }
        ++j;
      }
      // The scan ended without finding the quote that opened the string.
      if (j >= s.size()) throw Failure{"unterminated string"};
      out.push_back({Token::String, text});
      i = j + 1;
    } else {
      // Two-character operators are tried first; otherwise "<=" would come out as "<" and "=", and
      // "==" would look like two keyword-argument signs.
      std::string two = s.substr(i, 2);
      if (two == "==" || two == "!=" || two == "<=" || two == ">=") {
        out.push_back({Token::Op, two});
        i += 2;
      } else if (std::string("()[]{}.,|:<>+-~=*/%").find(c) != std::string::npos) {
        out.push_back({Token::Op, std::string(1, c)});
        ++i;
      } else {
        throw Failure{std::string("unexpected character '") + c + "'"};
      }
    }
  }
  // The End token is a sentinel: it lets peek() work after the last real token and lets the parser
  // look one token past a Name without a bounds check.
  out.push_back({Token::End, ""});
  return out;
}

// Recursive descent parser with one method per precedence level, each calling the next tighter
// one. From loosest to tightest they are or, and, not, comparisons and tests, "~", arithmetic,
// unary minus, then postfix forms including filters.
class Parser {
 public:
  explicit Parser(const std::string& text) : tokens_(lex(text)) {}
  ExprPtr parse_all() {
    ExprPtr e = expression();
    // The whole text must be one expression, so leftovers as in "a b" are an error, not silently
    // dropped.
    if (peek().kind != Token::End) throw Failure{"unexpected '" + peek().text + "'"};
    return e;
  }
  const Token& peek() const { return tokens_[pos_]; }
  bool at_name(const char* n) const { return peek().kind == Token::Name && peek().text == n; }
  bool at_op(const char* o) const { return peek().kind == Token::Op && peek().text == o; }
  // Returns a copy and moves on. It does no bounds check, so callers either check the kind first
  // or, as primary() does, throw at once when they get End.
  Token take() { return tokens_[pos_++]; }
  void expect_op(const char* o) {
    if (!at_op(o)) throw Failure{std::string("expected '") + o + "'"};
    ++pos_;
  }
  std::string expect_name() {
    if (peek().kind != Token::Name) throw Failure{"expected a name"};
    return take().text;
  }
  ExprPtr expression() { return or_expr(); }

 private:
  static ExprPtr make(Expr e) { return std::make_shared<const Expr>(std::move(e)); }
  static ExprPtr binary(std::string op, ExprPtr a, ExprPtr b) {
    Expr e{Expr::Binary, {}, std::move(op), {std::move(a), std::move(b)}, {}, false};
    return make(std::move(e));
  }
  ExprPtr or_expr() {
    ExprPtr a = and_expr();
    // The loop folds to the left, and because the operands come from and_expr(), "a or b and c"
    // becomes or(a, and(b, c)).
    while (at_name("or")) {
      ++pos_;
      a = binary("or", a, and_expr());
    }
    return a;
  }
  ExprPtr and_expr() {
    ExprPtr a = not_expr();
    while (at_name("and")) {
      ++pos_;
      a = binary("and", a, not_expr());
    }
    return a;
  }
  ExprPtr not_expr() {
    if (at_name("not")) {
      ++pos_;
      // Recursing here allows "not not x". The operand is a full comparison, so "not a == b"
      // negates the result of the equality.
      return make(Expr{Expr::Unary, {}, "not", {not_expr()}, {}, false});
    }
    return compare();
  }
  ExprPtr compare() {
    ExprPtr a = concat();
    while (true) {
      if (peek().kind == Token::Op &&
          (at_op("==") || at_op("!=") || at_op("<") || at_op(">") || at_op("<=") || at_op(">="))) {
        std::string op = take().text;
        a = binary(op, a, concat());
      } else if (at_name("in")) {
        ++pos_;
        // The right side of "in" is parsed by concat(), which leaves a following "and" or "or" to
        // the outer levels.
        a = binary("in", a, concat());
      } else if (at_name("not") && tokens_[pos_ + 1].kind == Token::Name && tokens_[pos_ + 1].text == "in") {
        pos_ += 2;
        // There is no separate "not in" operator; the node is "not" wrapped around "in".
        a = make(Expr{Expr::Unary, {}, "not", {binary("in", a, concat())}, {}, false});
      } else if (at_name("is")) {
        ++pos_;
        bool negated = false;
        if (at_name("not")) {
          ++pos_;
          negated = true;
        }
        a = make(Expr{Expr::Test, {}, expect_name(), {a}, {}, negated});
      } else {
        return a;
      }
    }
  }
  ExprPtr concat() {
    ExprPtr a = additive();
    while (at_op("~")) {
      ++pos_;
      // Both operands come from additive(), so in 'n' ~ 1 + 2 the sum is formed before it is
      // joined to the text.
      a = binary("~", a, additive());
    }
    return a;
  }
  ExprPtr additive() {
    ExprPtr a = unary();
    while (at_op("+") || at_op("-") || at_op("*") || at_op("/") || at_op("%")) {
      std::string op = take().text;
      a = binary(op, a, unary());
    }
    return a;
  }
  ExprPtr unary() {
    if (at_op("-")) {
      ++pos_;
      return make(Expr{Expr::Unary, {}, "-", {unary()}, {}, false});
    }
    // Postfix forms bind tighter than the operators: in a ~ b|f the filter sees only b, and -x|f
    // negates what the filter returns.
    return postfix(primary());
  }
  void arguments(Expr& e) {
    expect_op("(");
    while (!at_op(")")) {
      // A name followed by a single "=" starts a keyword argument. "==" is one token of its own,
      // so f(a == 1) still passes a positional comparison.
      if (peek().kind == Token::Name && tokens_[pos_ + 1].kind == Token::Op && tokens_[pos_ + 1].text == "=") {
        std::string k = take().text;
        ++pos_;
        e.keywords.emplace_back(k, expression());
      } else {
        e.children.push_back(expression());
      }
      // After a comma the loop tests for ")" again, which is why a trailing comma is accepted.
      if (!at_op(",")) break;
      ++pos_;
    }
    expect_op(")");
  }
  ExprPtr postfix(ExprPtr a) {
    while (true) {
      if (at_op(".")) {
        ++pos_;
        std::string n = expect_name();
        // The parenthesis decides the meaning: d.items is a key lookup, while d.items() is a
        // method call even if d has a key "items".
        if (at_op("(")) {
          Expr e{Expr::Method, {}, n, {a}, {}, false};
          arguments(e);
          a = make(std::move(e));
        } else {
          a = make(Expr{Expr::Attr, {}, n, {a}, {}, false});
        }
      } else if (at_op("[")) {
        ++pos_;
        ExprPtr key = expression();
        expect_op("]");
        a = make(Expr{Expr::Item, {}, "", {a, key}, {}, false});
      } else if (at_op("(")) {
        Expr e{Expr::Call, {}, "", {a}, {}, false};
        arguments(e);
        a = make(std::move(e));
      } else if (at_op("|")) {
        ++pos_;
        Expr e{Expr::FilterCall, {}, expect_name(), {a}, {}, false};
        // The argument list is optional for filters, so "x|f" and "x|f()" build the same node.
        if (at_op("(")) arguments(e);
        a = make(std::move(e));
      } else {
        return a;
      }
    }
  }
  ExprPtr primary() {
    Token t = take();
    if (t.kind == Token::String) return make(Expr{Expr::Literal, Json(t.text), "", {}, {}, false});
    if (t.kind == Token::Number) {
      // A decimal point makes the literal a double, otherwise it is a 64-bit integer. std::stoll
      // throws std::out_of_range for a literal that is too large, which Environment::render
      // reports as an error.
      Json n = t.text.find('.') != std::string::npos ? Json(std::stod(t.text)) : Json(std::stoll(t.text));
      return make(Expr{Expr::Literal, n, "", {}, {}, false});
    }
    if (t.kind == Token::Name) {
      if (t.text == "true" || t.text == "True") return make(Expr{Expr::Literal, Json(true), "", {}, {}, false});
      if (t.text == "false" || t.text == "False") return make(Expr{Expr::Literal, Json(false), "", {}, {}, false});
      if (t.text == "none" || t.text == "None") return make(Expr{Expr::Literal, Json(nullptr), "", {}, {}, false});
      return make(Expr{Expr::Var, {}, t.text, {}, {}, false});
    }
    if (t.kind == Token::Op && t.text == "(") {
      ExprPtr e = expression();
      expect_op(")");
      return e;
    }
    if (t.kind == Token::Op && t.text == "[") {
      Expr e{Expr::List, {}, "", {}, {}, false};
      while (!at_op("]")) {
        e.children.push_back(expression());
        if (!at_op(",")) break;
        ++pos_;
      }
      expect_op("]");
      return make(std::move(e));
    }
    if (t.kind == Token::Op && t.text == "{") {
      Expr e{Expr::Dict, {}, "", {}, {}, false};
      while (!at_op("}")) {
        // Keys are full expressions, so a bare name as key is looked up as a variable and not
        // taken as text.
        e.children.push_back(expression());
        expect_op(":");
        e.children.push_back(expression());
        if (!at_op(",")) break;
        ++pos_;
      }
      expect_op("}");
      return make(std::move(e));
    }
    throw Failure{"unexpected '" + t.text + "'"};
  }

  std::vector<Token> tokens_;
  std::size_t pos_{0};
};

// ---- statements ----

struct Node;
using Body = std::vector<std::shared_ptr<const Node>>;
// Statement node. Output, For and Include use expr for the value, the sequence and the template
// name; else_body serves both If and For, and for a loop it holds what runs when there are no
// items.
struct Node {
  enum Kind { Text, Output, If, For, Include } kind;
  std::string text;
  ExprPtr expr;
  std::vector<std::pair<ExprPtr, Body>> branches;  // if/elif
  Body body, else_body;
  std::vector<std::string> vars;
};

// Stretch of template source before parsing. The text of Output and Statement pieces has lost its
// delimiters and dash markers but not its inner spaces.
struct Piece {
  enum Kind { Text, Output, Statement } kind;
  std::string text;
};

std::vector<Piece> split(const std::string& src) {
  std::vector<Piece> out;
  std::size_t i = 0;
  // Set by a tag ending in "-" and applied to the text right after that tag, even if that text is
  // empty.
  bool strip_next = false;
  while (i < src.size()) {
    std::size_t open = src.find('{', i);
    // A "{" counts as a tag only when "{", "%" or "#" follows, so single braces, as in CSS or
    // JSON, stay in the text.
    while (open != std::string::npos && open + 1 < src.size() && src[open + 1] != '{' && src[open + 1] != '%' &&
           src[open + 1] != '#')
      open = src.find('{', open + 1);
    // A "{" as the last character cannot open a tag, so everything up to the end is treated as
    // text.
    if (open == std::string::npos || open + 1 >= src.size()) open = src.size();
    std::string text = src.substr(i, open - i);
    if (strip_next)
      text.erase(
          0, text.find_first_not_of(" \t\r\n") == std::string::npos ? text.size() : text.find_first_not_of(" \t\r\n"));
    strip_next = false;
    if (open == src.size()) {
      if (!text.empty()) out.push_back({Piece::Text, text});
      break;
    }
    char kind = src[open + 1];
    const char* close = kind == '{' ? "}}" : kind == '%' ? "%}" : "#}";
    std::size_t end = src.find(close, open + 2);
    if (end == std::string::npos) throw Failure{std::string("unclosed '{") + kind + "'"};
    std::string inner = src.substr(open + 2, end - open - 2);
    // The dash markers trim whitespace, newlines included, next to the tag. "a {%- if x -%} b"
    // yields the text "a", the statement " if x " and the text "b".
    if (!inner.empty() && inner.front() == '-') {
      inner.erase(0, 1);
      auto last = text.find_last_not_of(" \t\r\n");
      text.erase(last == std::string::npos ? 0 : last + 1);
    }
    // The emptiness test is repeated because removing the leading dash may have left nothing.
    if (!inner.empty() && inner.back() == '-') {
      inner.pop_back();
      strip_next = true;
    }
    if (!text.empty()) out.push_back({Piece::Text, text});
    // Comments push no piece, yet their dash markers have already taken effect above.
    if (kind == '{') out.push_back({Piece::Output, inner});
    if (kind == '%') out.push_back({Piece::Statement, inner});
    i = end + 2;
  }
  return out;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Stops at the first character that is not a letter, digit or underscore, so "if(x)" still gives
// "if".
std::string first_word(const std::string& s) {
  std::size_t e = 0;
  while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_')) ++e;
  return s.substr(0, e);
}

// Parses pieces from pos until one of the stop words; returns the stop word met ("" at the end).
std::string parse_body(const std::vector<Piece>& pieces, std::size_t& pos, Body& body,
                       const std::vector<std::string>& stops) {
  while (pos < pieces.size()) {
    // pos moves on before the piece is handled, so nested calls for if and for start at the piece
    // after the opening tag.
    const Piece& p = pieces[pos++];
    if (p.kind == Piece::Text) {
      body.push_back(std::make_shared<Node>(Node{Node::Text, p.text, nullptr, {}, {}, {}, {}}));
      continue;
    }
    if (p.kind == Piece::Output) {
      body.push_back(std::make_shared<Node>(Node{Node::Output, "", Parser(p.text).parse_all(), {}, {}, {}, {}}));
      continue;
    }
    std::string stmt = trim(p.text);
    std::string word = first_word(stmt);
    std::string rest = trim(stmt.substr(word.size()));
    for (const auto& s : stops)
      if (word == s) {
        // Steps back so that pos points at the stop statement. The caller has to consume it, and
        // can also read its text, as the elif case needs.
        --pos;
        return word;
      }
    if (word == "if") {
      auto node = std::make_shared<Node>(Node{Node::If, "", nullptr, {}, {}, {}, {}});
      std::string cond = rest;
      // Each round parses the body that belongs to cond, then looks at the statement that ended
      // it. An elif supplies the next cond and goes round again; else and endif leave the loop.
      while (true) {
        Body b;
        std::string stop = parse_body(pieces, pos, b, {"elif", "else", "endif"});
        // A trailing ":" after a condition is accepted, as templates written for other engines carry it.
        std::string c = trim(cond);
        if (!c.empty() && c.back() == ':') c.pop_back();
        node->branches.emplace_back(Parser(c).parse_all(), std::move(b));
        if (stop.empty()) throw Failure{"missing endif"};
        std::string next = trim(pieces[pos++].text);
        std::string nw = first_word(next);
        if (nw == "elif") {
          // Drops the four letters of "elif" and leaves its condition.
          cond = next.substr(4);
          continue;
        }
        if (nw == "else") {
          if (parse_body(pieces, pos, node->else_body, {"endif"}).empty()) throw Failure{"missing endif"};
          // Skips the endif that the nested call stopped at.
          ++pos;
        }
        break;
      }
      body.push_back(node);
    } else if (word == "for") {
      // Splits at the first " in " with its spaces: for "k, v in d.items()" it is found at index
      // 4, giving the variables "k, v" and the expression "d.items()".
      auto in = rest.find(" in ");
      if (in == std::string::npos) throw Failure{"for without 'in'"};
      auto node = std::make_shared<Node>(Node{Node::For, "", nullptr, {}, {}, {}, {}});
      std::string vars = rest.substr(0, in);
      for (std::size_t s = 0; s <= vars.size();) {
        std::size_t comma = vars.find(',', s);
        node->vars.push_back(trim(vars.substr(s, comma == std::string::npos ? std::string::npos : comma - s)));
        if (comma == std::string::npos) break;
        s = comma + 1;
      }
      node->expr = Parser(rest.substr(in + 4)).parse_all();
      std::string stop = parse_body(pieces, pos, node->body, {"else", "endfor"});
      if (stop.empty()) throw Failure{"missing endfor"};
      ++pos;
      // The loop's else body ends at its own endfor, which also has to be consumed.
      if (stop == "else") {
        if (parse_body(pieces, pos, node->else_body, {"endfor"}).empty()) throw Failure{"missing endfor"};
        ++pos;
      }
      body.push_back(node);
    } else if (word == "include") {
      body.push_back(std::make_shared<Node>(Node{Node::Include, "", Parser(rest).parse_all(), {}, {}, {}, {}}));
    } else {
      throw Failure{"unknown statement '" + word + "'"};
    }
  }
  return "";
}

// ---- evaluation ----

bool truthy(const Value& v) {
  if (v.undefined) return false;
  const Json& j = v.json;
  if (j.is_null()) return false;
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number_integer()) return j.get<std::int64_t>() != 0;
  if (j.is_number_float()) return j.get<double>() != 0.0;
  if (j.is_string()) return !j.get_ref<const std::string&>().empty();
  return !j.empty();
}

std::string text_of(const Value& v) {
  // An undefined value prints as nothing, whereas a defined null goes through py_str like other
  // non-string values.
  if (v.undefined) return "";
  if (v.json.is_string()) return v.json.get<std::string>();
  return py::py_str(v.json);
}

std::string escape(const std::string& s) {
  return base::html_escape(s, base::HtmlQuotes::Both, base::HtmlDoubleQuote::Numeric);
}

// Wraps a result with both flags cleared. A string built by "~" or "+" therefore loses the safe
// flag of its operands and is escaped again on output.
Value defined(Json j) { return Value{std::move(j), false, false}; }

// State of one render call, shared by the main template and its includes. If an exception leaves
// scopes or depth unbalanced it does no harm, because the object is dropped with the call.
struct Renderer {
  const Environment& env;
  std::vector<std::map<std::string, Value>> scopes;
  int depth{0};

  Value lookup(const std::string& name) const {
    // Searches from the innermost scope outwards, so loop variables hide outer ones and the
    // context in scopes[0] comes last. A missing name is not an error; it yields an undefined
    // value.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      auto f = it->find(name);
      if (f != it->end()) return f->second;
    }
    return Value{Json(), true, false};
  }

  // Turns the error string of a filter, global or method hook into a Failure, so evaluation code
  // deals only with values.
  Value unwrap(Result r) const {
    if (auto* e = std::get_if<std::string>(&r)) throw Failure{*e};
    return std::get<Value>(std::move(r));
  }

  // skip is the number of leading children that are not arguments, such as the callee or receiver.
  Args arguments(const Expr& e, std::size_t skip) {
    Args a;
    for (std::size_t i = skip; i < e.children.size(); ++i) a.positional.push_back(eval(*e.children[i]));
    for (const auto& [k, x] : e.keywords) a.keywords.emplace_back(k, eval(*x));
    return a;
  }

  Value method(const Value& self, const std::string& name, const Args& args) {
    const Json& j = self.json;
    // Built-in methods apply only to objects and take no keywords. A call that doesn't match one,
    // for instance through a wrong argument count, goes on to the unknown_method hook if it is
    // set.
    if (!self.undefined && j.is_object() && args.keywords.empty()) {
      if (name == "items" && args.positional.empty()) {
        Json out = Json::array();
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(Json::array({it.key(), *it}));
        return defined(out);
      }
      if (name == "keys" && args.positional.empty()) {
        Json out = Json::array();
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
        return defined(out);
      }
      if (name == "values" && args.positional.empty()) {
        Json out = Json::array();
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(*it);
        return defined(out);
      }
      if (name == "get" && (args.positional.size() == 1 || args.positional.size() == 2) &&
          args.positional[0].json.is_string()) {
        auto it = j.find(args.positional[0].json.get<std::string>());
        if (it != j.end()) return defined(*it);
        // Without a default, a missing key gives a defined null, so d.get('x') is none and is also
        // defined, unlike d.x, which is undefined.
        return args.positional.size() == 2 ? args.positional[1] : defined(nullptr);
      }
    }
    if (env.unknown_method) return unwrap(env.unknown_method(self, name, args));
    throw Failure{"unknown method: " + name};
  }

  Value eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Literal:
        return defined(e.literal);
      case Expr::Var: {
        Value v = lookup(e.name);
        // Context and loop variables win over a global when a name is merely read. A global that
        // is not called becomes a descriptive string.
        if (v.undefined && env.globals.count(e.name)) v = defined(Json("<function " + e.name + ">"));
        return v;
      }
      case Expr::Attr: {
        Value base = eval(*e.children[0]);
        if (!base.undefined && base.json.is_object() && base.json.contains(e.name)) return defined(base.json[e.name]);
        return Value{Json(), true, false};
      }
      case Expr::Item: {
        Value base = eval(*e.children[0]);
        Value key = eval(*e.children[1]);
        if (!base.undefined && base.json.is_object() && key.json.is_string() &&
            base.json.contains(key.json.get<std::string>()))
          return defined(base.json[key.json.get<std::string>()]);
        if (!base.undefined && base.json.is_array() && key.json.is_number_integer()) {
          auto i = key.json.get<std::int64_t>();
          auto n = static_cast<std::int64_t>(base.json.size());
          // Negative indexes count from the end: with 3 items, -1 becomes 2, while -4 becomes -1
          // and gives an undefined value.
          if (i < 0) i += n;
          if (i >= 0 && i < n) return defined(base.json[static_cast<std::size_t>(i)]);
        }
        return Value{Json(), true, false};
      }
      case Expr::Call: {
        const Expr& callee = *e.children[0];
        // Only a plain name registered in globals can be called, and scopes are not consulted, so
        // a context variable of the same name does not block the call.
        if (callee.kind != Expr::Var || !env.globals.count(callee.name)) throw Failure{"not a function"};
        return unwrap(env.globals.at(callee.name)(arguments(e, 1)));
      }
      case Expr::Method: {
        Value self = eval(*e.children[0]);
        return method(self, e.name, arguments(e, 1));
      }
      case Expr::FilterCall: {
        auto f = env.filters.find(e.name);
        if (f == env.filters.end()) throw Failure{"unknown filter: " + e.name};
        Value v = eval(*e.children[0]);
        // The filter receives the Value itself, undefined flag included, so it can react to a
        // missing variable.
        return unwrap(f->second(v, arguments(e, 1)));
      }
      case Expr::Unary: {
        Value v = eval(*e.children[0]);
        if (e.name == "not") return defined(!truthy(v));
        if (v.json.is_number_integer()) return defined(-v.json.get<std::int64_t>());
        if (v.json.is_number()) return defined(-v.json.get<double>());
        throw Failure{"bad operand for unary -"};
      }
      case Expr::Test: {
        Value v = eval(*e.children[0]);
        bool r;
        if (e.name == "defined") {
          r = !v.undefined;
        } else if (e.name == "undefined") {
          r = v.undefined;
        } else if (e.name == "none") {
          r = !v.undefined && v.json.is_null();
        } else if (e.name == "string") {
          r = !v.undefined && v.json.is_string();
        } else if (e.name == "mapping") {
          r = !v.undefined && v.json.is_object();
        } else {
          throw Failure{"unknown test: " + e.name};
        }
        return defined(e.negated ? !r : r);
      }
      case Expr::List: {
        Json out = Json::array();
        for (const auto& c : e.children) out.push_back(eval(*c).json);
        return defined(out);
      }
      case Expr::Dict: {
        Json out = Json::object();
        // Keys go through text_of because JSON object keys are strings; when a key repeats, the
        // later value replaces the earlier one.
        for (std::size_t i = 0; i + 1 < e.children.size(); i += 2)
          out[text_of(eval(*e.children[i]))] = eval(*e.children[i + 1]).json;
        return defined(out);
      }
      case Expr::Binary:
        break;
    }
    // "and" and "or" are handled before both operands are evaluated, so the right side runs only
    // when needed. They return the deciding operand itself, with its flags, which lets "name or
    // 'none'" supply a fallback.
    if (e.name == "and") {
      Value a = eval(*e.children[0]);
      return truthy(a) ? eval(*e.children[1]) : a;
    }
    if (e.name == "or") {
      Value a = eval(*e.children[0]);
      return truthy(a) ? a : eval(*e.children[1]);
    }
    Value a = eval(*e.children[0]);
    Value b = eval(*e.children[1]);
    if (e.name == "~") return defined(text_of(a) + text_of(b));
    // The flags are compared too, because an undefined value also carries a null: an undefined
    // variable is not equal to none.
    if (e.name == "==") return defined(a.undefined == b.undefined && a.json == b.json);
    if (e.name == "!=") return defined(!(a.undefined == b.undefined && a.json == b.json));
    if (e.name == "in") {
      // "in" means substring for two strings, key lookup for an object and equality with an
      // element for an array.
      if (b.json.is_string() && a.json.is_string())
        return defined(b.json.get_ref<const std::string&>().find(a.json.get<std::string>()) != std::string::npos);
      if (b.json.is_object() && a.json.is_string()) return defined(b.json.contains(a.json.get<std::string>()));
      if (b.json.is_array()) {
        for (const auto& x : b.json)
          if (x == a.json) return defined(true);
        return defined(false);
      }
      if (b.undefined) return defined(false);
      throw Failure{"argument of type is not iterable"};
    }
    if (e.name == "+" && a.json.is_string() && b.json.is_string())
      return defined(a.json.get<std::string>() + b.json.get<std::string>());
    if (e.name == "+" && a.json.is_array() && b.json.is_array()) {
      Json out = a.json;
      for (const auto& x : b.json) out.push_back(x);
      return defined(out);
    }
    // Past this point both operands are numbers, so comparing strings with "<" or adding a string
    // to a number ends here as an error.
    if (!a.json.is_number() || !b.json.is_number()) throw Failure{"unsupported operand types for " + e.name};
    const bool ints = a.json.is_number_integer() && b.json.is_number_integer();
    const double x = a.json.get<double>(), y = b.json.get<double>();
    if (e.name == "<") return defined(x < y);
    if (e.name == ">") return defined(x > y);
    if (e.name == "<=") return defined(x <= y);
    if (e.name == ">=") return defined(x >= y);
    if (ints) {
      const auto i = a.json.get<std::int64_t>(), j = b.json.get<std::int64_t>();
      if (e.name == "+") return defined(i + j);
      if (e.name == "-") return defined(i - j);
      if (e.name == "*") return defined(i * j);
    }
    if (e.name == "+") return defined(x + y);
    if (e.name == "-") return defined(x - y);
    if (e.name == "*") return defined(x * y);
    // Division is absent from the integer branch above, so it gives a double even for integers: 7
    // / 2 is 3.5.
    if (e.name == "/") {
      if (y == 0) throw Failure{"division by zero"};
      return defined(x / y);
    }
    throw Failure{"unsupported operator " + e.name};
  }

  // Appends to out as it goes. escaping is fixed per template and affects only Output nodes;
  // literal text is copied unchanged.
  void run(const Body& body, bool escaping, std::string& out) {
    for (const auto& n : body) {
      switch (n->kind) {
        case Node::Text:
          out += n->text;
          break;
        case Node::Output: {
          Value v = eval(*n->expr);
          out += escaping && !v.safe ? escape(text_of(v)) : text_of(v);
          break;
        }
        case Node::If: {
          bool done = false;
          for (const auto& [cond, b] : n->branches)
            if (truthy(eval(*cond))) {
              run(b, escaping, out);
              done = true;
              break;
            }
          if (!done) run(n->else_body, escaping, out);
          break;
        }
        case Node::For: {
          Value seq = eval(*n->expr);
          // Sequences are first turned into an array: objects contribute their keys and strings
          // their single chars. Anything else, an undefined value included, stays empty and runs
          // the else body.
          Json items = Json::array();
          if (!seq.undefined && seq.json.is_array()) items = seq.json;
          if (!seq.undefined && seq.json.is_object())
            for (auto it = seq.json.begin(); it != seq.json.end(); ++it) items.push_back(it.key());
          if (!seq.undefined && seq.json.is_string())
            for (char c : seq.json.get<std::string>()) items.push_back(std::string(1, c));
          if (items.empty()) {
            run(n->else_body, escaping, out);
            break;
          }
          std::size_t i = 0;
          for (const auto& item : items) {
            std::map<std::string, Value> scope;
            if (n->vars.size() == 1) {
              scope[n->vars[0]] = defined(item);
            } else {
              // With several variables each item must be an array of exactly that length, like the
              // [key, value] pairs that items() returns.
              if (!item.is_array() || item.size() != n->vars.size()) throw Failure{"cannot unpack loop item"};
              for (std::size_t k = 0; k < n->vars.size(); ++k) scope[n->vars[k]] = defined(item[k]);
            }
            // In the second of three rounds, index is 2, index0 is 1, and first and last are both
            // false. An inner loop's own "loop" hides this one until its scope is popped.
            Json loop = Json::object();
            loop["index"] = i + 1;
            loop["index0"] = i;
            loop["first"] = i == 0;
            loop["last"] = i + 1 == items.size();
            loop["length"] = items.size();
            scope["loop"] = defined(loop);
            scopes.push_back(std::move(scope));
            run(n->body, escaping, out);
            scopes.pop_back();
            ++i;
          }
          break;
        }
        case Node::Include: {
          std::string name = text_of(eval(*n->expr));
          // Appended without escaping, because the included template has already applied the
          // setting chosen for its own name. It runs with the current scopes, so it sees the loop
          // variables around the include.
          out += render_named(name);
          break;
        }
      }
    }
  }

  std::string render_named(const std::string& name) {
    // The main template counts as depth 1. The limit turns templates that include themselves into
    // an error before the call stack runs out.
    if (++depth > 64) throw Failure{"templates include one another too deeply"};
    std::optional<std::string> src = env.loader ? env.loader(name) : std::nullopt;
    if (!src) throw Failure{"template not found: " + name};
    // Drops a single final newline so an include within a line adds no break; "a\n\n" keeps one.
    if (!src->empty() && src->back() == '\n') src->pop_back();
    auto pieces = split(*src);
    Body body;
    std::size_t pos = 0;
    // At the top level no block is open, so listing the closing words as stops lets a stray one be
    // reported with the template's name.
    std::string stop = parse_body(pieces, pos, body, {"elif", "else", "endif", "endfor"});
    if (!stop.empty()) throw Failure{"unexpected '" + stop + "' in " + name};
    std::string out;
    run(body, env.auto_escape && env.auto_escape(name), out);
    --depth;
    return out;
  }
};

}  // namespace

// Each call builds its own Renderer, and the context's top-level keys become the variables of the
// outermost scope. A context that is not an object simply provides no variables.
std::variant<std::string, std::string> Environment::render(const std::string& name, const Json& context) const {
  Renderer r{*this, {{}}, 0};
  if (context.is_object())
    for (auto it = context.begin(); it != context.end(); ++it) r.scopes[0][it.key()] = Value{*it, false, false};
  try {
    // Both alternatives are std::string, so they can be told apart by index only: 0 is the
    // rendered text, 1 the error message.
    return std::variant<std::string, std::string>(std::in_place_index<0>, r.render_named(name));
  } catch (const Failure& f) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, f.message);
  } catch (const std::exception& e) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, e.what());
  }
}

}  // namespace orvan::reportfold::report::tmpl
