#pragma once

// A small template engine for the report page, with the Jinja2 syntax the page's templates use:
// {{ expression }}, {% if %}/{% elif %}/{% else %}/{% endif %}, {% for a in b %} and
// {% for k, v in m.items() %} with {% else %}, {% include "name" %}, {# comments #}; expressions
// with literals, names, attributes and subscripts, calls with positional and keyword arguments,
// filters, not/and/or, comparisons, "in", "is defined"/"is none", "~" and "+". Hooks: a loader, an
// auto-escape choice per template, globals, filters and a callback for methods it does not know;
// maps answer items(), values(), keys() and get() themselves.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "reportfold/config/json.hpp"
#include "reportfold/config/value.hpp"

namespace orvan::reportfold::report::tmpl {

using config::Json;

struct Value {
  Json json;
  bool undefined{false};
  bool safe{false};  // never escaped
};

struct Args {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> keywords;
};

// A failure is a text.
using Result = std::variant<Value, std::string>;
using Function = std::function<Result(const Args&)>;
using Filter = std::function<Result(const Value&, const Args&)>;
using MethodHook = std::function<Result(const Value& self, const std::string& method, const Args&)>;

struct Environment {
  // The template's text, or nothing when there is no such template.
  std::function<std::optional<std::string>(const std::string& name)> loader;
  std::function<bool(const std::string& name)> auto_escape = [](const std::string&) { return false; };
  std::map<std::string, Function> globals;
  std::map<std::string, Filter> filters;
  MethodHook unknown_method;

  // The rendered text (one trailing line break of the template dropped), or a failure text.
  std::variant<std::string, std::string> render(const std::string& name, const Json& context) const;
};

}  // namespace orvan::reportfold::report::tmpl
