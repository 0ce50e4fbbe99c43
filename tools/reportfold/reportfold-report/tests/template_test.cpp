// The page's template engine on its own: syntax, scoping, hooks and failures.

#include "reportfold/report/template.hpp"

#include <gtest/gtest.h>

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::report::tmpl {
namespace {

// Builds an environment whose templates live in a map. A name absent from the map gives nullopt,
// which render turns into "template not found: ...". The auto_escape and unknown_method hooks are
// left unset, so a test that needs either must assign it before rendering.
Environment with_templates(std::map<std::string, std::string> files) {
  Environment env;
  // The map is captured by value because the loader is returned inside env and runs after the
  // parameter has gone.
  env.loader = [files](const std::string& name) -> std::optional<std::string> {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  // The undefined check comes first, so a missing variable has length 0 instead of reaching the
  // error below. Strings are counted in bytes, and a number or boolean takes the error path.
  env.filters["length"] = [](const Value& v, const Args&) -> Result {
    if (v.undefined) return Value{Json(0), false, false};
    if (v.json.is_string()) return Value{Json(v.json.get<std::string>().size()), false, false};
    if (v.json.is_array() || v.json.is_object()) return Value{Json(v.json.size()), false, false};
    return std::string("cannot calculate length");
  };
  // Only the third field changes; with it true, the value is printed unescaped even where escaping
  // is on.
  env.filters["safe"] = [](const Value& v, const Args&) -> Result { return Value{v.json, v.undefined, true}; };
  env.globals["shout"] = [](const Args& a) -> Result {
    // Without a positional argument the text starts empty; one that is not a string makes get
    // throw instead of returning an error.
    std::string s = a.positional.empty() ? "" : a.positional[0].json.get<std::string>();
    for (const auto& [k, v] : a.keywords)
      if (k == "suffix") s += v.json.get<std::string>();
    return Value{Json(s + "!"), false, false};
  };
  return env;
}

std::string render_ok(const Environment& env, const std::string& name, const char* context) {
  auto r = env.render(name, Json::parse(context));
  // Both alternatives of the result are strings, so only the index tells them apart: 0 is output,
  // 1 is an error message.
  if (r.index() == 1) {
    // This failure is not fatal, so the remaining rows of a table still run.
    ADD_FAILURE() << name << ": " << std::get<1>(r);
    return {};
  }
  return std::get<0>(r);
}

TEST(ReportfoldTemplate, TableOfTemplates) {
  // In m, "z" stands before "a", and the items, keys and values rows expect that order, so Json
  // has to keep insertion order. The names missing and config are absent, which makes them
  // undefined.
  const char* context = R"({"title": "QC", "n": 3, "empty": [], "mods": [{"name": "a", "secs": [1, 2]},
      {"name": "b", "secs": []}], "m": {"z": 1, "a": 2}, "html": "<b>", "none": null, "flag": false})";
  struct Case {
    const char* text;
    const char* out;
  };
  // Undefined prints as nothing while null prints as None. An index out of range is undefined too,
  // and so is a member read from it, hence mods[0], mods[-1] and mods[5] together give "ab".
  const Case cases[] = {
      {"plain text\n", "plain text"},  // one trailing line break dropped
      {"{{ title }} {{ n }} {{ missing }}.", "QC 3 ."},
      {"{{ title ~ ': ' ~ n }}", "QC: 3"},
      {"{{ n + 2 }} {{ n * 2 }} {{ n - 5 }} {{ 7 / 2 }}", "5 6 -2 3.5"},
      {"{{ none }} {{ flag }} {{ 1.5 }}", "None False 1.5"},
      {"{% if title %}y{% else %}n{% endif %}", "y"},
      {"{% if missing %}y{% elif n > 2 %}e{% else %}n{% endif %}", "e"},
      {"{% if not config.skip %}shown{% endif %}", "shown"},
      {"{% if n == 3 and title != 'x' or missing %}t{% endif %}", "t"},
      {"{% if 'Q' in title and 'z' in m and 2 in [1, 2] and 'q' not in title %}in{% endif %}", "in"},
      {"{% for mod in mods %}{{ loop.index }}{{ mod.name }}({{ mod.secs | length }}){% if not loop.last %},{% endif "
       "%}{% endfor %}",
       "1a(2),2b(0)"},
      {"{% for x in empty %}x{% else %}none{% endfor %}", "none"},
      {"{% for k, v in m.items() %}{{ k }}={{ v }};{% endfor %}", "z=1;a=2;"},
      {"{{ m.keys() }} {{ m.values() }} {{ m.get('a') }} {{ m.get('q', 'd') }} {{ m.get('q') }}",
       "['z', 'a'] [1, 2] 2 d None"},
      {"{{ mods[0].name }}{{ mods[-1]['name'] }}{{ mods[5].name }}", "ab"},
      {"{{ shout('hi', suffix='?') }}", "hi?!"},
      {"{# a comment #}x{#- trimmed -#}  y", "xy"},
      {"a  {%- if true -%}  b  {%- endif -%}  c", "abc"},
      {"{% if missing is defined %}d{% elif none is none %}n{% endif %}", "n"},
      {"{{ html }}", "<b>"},
      {"{% if n > 2: %}colon{% endif %}", "colon"},
      {"{% include 'part.html' %}|{% include 'part.html' %}", "part QC|part QC"},
  };
  for (const auto& c : cases) {
    // part.html ends in a line break, yet the include row expects "part QC|part QC": the trailing
    // break is dropped from included templates as well.
    auto env = with_templates({{"t", c.text}, {"part.html", "part {{ title }}\n"}});
    EXPECT_EQ(render_ok(env, "t", context), c.out) << c.text;
  }
}

TEST(ReportfoldTemplate, AutoEscapeIsChosenPerTemplate) {
  // The expected text has three pieces: html escaped, html raw through safe, and html raw again
  // because the included off.html is judged by its own name and not by that of its includer.
  auto env =
      with_templates({{"on.html", "{{ html }}{{ html | safe }}{% include 'off.html' %}"}, {"off.html", "{{ html }}"}});
  env.auto_escape = [](const std::string& name) { return name == "on.html"; };
  EXPECT_EQ(render_ok(env, "on.html", R"({"html": "<a href='x'>&"})"),
            "&lt;a href=&#39;x&#39;&gt;&amp;<a href='x'>&<a href='x'>&");
}

TEST(ReportfoldTemplate, UnknownMethodsGoToTheHook) {
  auto env = with_templates({{"t", "{{ items.append(3) }}{{ items }} {{ name.upper() }}"}});
  std::vector<std::string> calls;
  // The hook holds calls by reference, so rendering must happen while that vector is alive.
  env.unknown_method = [&](const Value& self, const std::string& method, const Args& args) -> Result {
    calls.push_back(method + "/" + std::to_string(args.positional.size()));
    // The null result prints as None, and self is const, so items still prints as [1] afterwards.
    if (method == "append" && self.json.is_array()) return Value{Json(), false, false};
    if (method == "upper") return Value{Json("UP"), false, false};
    return std::string("no method " + method);
  };
  EXPECT_EQ(render_ok(env, "t", R"({"items": [1], "name": "x"})"), "None[1] UP");
  EXPECT_EQ(calls, (std::vector<std::string>{"append/1", "upper/0"}));
  // With no hook assigned, a method the engine does not know ends the render with an error.
  auto bad = with_templates({{"t", "{{ name.lower() }}"}});
  EXPECT_EQ(bad.render("t", Json::parse(R"({"name": "x"})")),
            (std::variant<std::string, std::string>(std::in_place_index<1>, "unknown method: lower")));
}

TEST(ReportfoldTemplate, FailuresNameTheirCause) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The length message comes from the filter in with_templates and passes through render
  // unchanged. In the last row t includes itself, so the render ends only through the engine's
  // limit on nesting.
  const Case cases[] = {
      {"{% include 'nowhere.html' %}", "template not found: nowhere.html"},
      {"{% if x %}open", "missing endif"},
      {"{% for x in y %}open", "missing endfor"},
      {"{{ x | nofilter }}", "unknown filter: nofilter"},
      {"{{ 3 | length }}", "cannot calculate length"},
      {"{% endif %}", "unexpected 'endif' in t"},
      {"{% set x = 1 %}", "unknown statement 'set'"},
      {"{{ 'open }}", "unterminated string"},
      {"{{ x", "unclosed '{{'"},
      {"{{ 1 / 0 }}", "division by zero"},
      {"{% include 't' %}", "templates include one another too deeply"},
  };
  for (const auto& c : cases) {
    auto env = with_templates({{"t", c.text}});
    auto r = env.render("t", Json::object());
    // Must be an ASSERT: std::get<1> below would throw if the render had succeeded.
    ASSERT_EQ(r.index(), 1u) << c.text;
    EXPECT_EQ(std::get<1>(r), c.error) << c.text;
  }
  EXPECT_EQ(std::get<1>(with_templates({}).render("base.html", Json::object())), "template not found: base.html");
}

}  // namespace
}  // namespace orvan::reportfold::report::tmpl
