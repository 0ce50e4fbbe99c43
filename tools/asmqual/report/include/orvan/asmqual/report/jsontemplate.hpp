// The text templates of the contig browser pages: sections shown when a value is present,
// repeated sections over lists, "{.or}" alternatives and substitutions with the formatters str,
// join and raw, filled from a Json tree. Messages are French, as the pages' other errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvan/asmqual/report/pyjson.hpp"

namespace orvan::asmqual::report {

struct TemplateError {
  enum class Kind { Syntax = 0, UndefinedVariable = 1, Unsupported = 2 };
  Kind kind = Kind::Syntax;
  std::string message;
  // "gabarit : ", "variable indéfinie : " or "gabarit non supporté : " and the message.
  std::string display() const;
};

enum class Formatter { Str = 0, Join = 1, Raw = 2 };

struct TemplateNode {
  enum class Kind { Literal, Substitution, Section };
  Kind kind = Kind::Literal;
  std::string text;  // the literal text, the variable name or the section name
  std::vector<Formatter> formatters;
  bool repeated = false;
  std::vector<TemplateNode> body, alternative;
};

// What the text between a tag's braces is, when it is a directive.
struct Directive {
  enum class Kind { Section, Or, End };
  Kind kind = Kind::Section;
  std::string name;
  bool repeated = false;
};
using DirectiveMatch = std::variant<std::monostate, Directive, TemplateError>;
DirectiveMatch match_directive(std::string_view tag_text);

class Template {
 public:
  static std::variant<Template, TemplateError> compile(std::string_view text);
  std::variant<std::string, TemplateError> expand(const Json& data) const;
  const std::vector<TemplateNode>& nodes() const { return nodes_; }

 private:
  std::vector<TemplateNode> nodes_;
};

// The text a value substitutes to ("True", "null", floats by py_repr_float); lists and objects
// are refused.
std::variant<std::string, TemplateError> to_string_py(const Json& value, std::string_view name);

}  // namespace orvan::asmqual::report
