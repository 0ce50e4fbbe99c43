/*
 * Checks the template engine by compiling short texts, expanding them against small JSON trees and
 * comparing the result with a literal. Compiling and expanding each give either a value or a
 * TemplateError, and run() folds both into one string, so a table row can expect output or an
 * error in the same way. sample() is the tree shared by the expansion and error tables, while the
 * scope test builds its own and the directive test calls the directive parser directly, with the
 * braces already taken off.
 */
#include "orvan/asmqual/report/jsontemplate.hpp"

#include <gtest/gtest.h>

namespace orvan::asmqual::report {
namespace {

// The expanded text, or "ERR " and the error's display form.
std::string run(std::string_view text, const Json& data) {
  // A compile error returns before expand() is reached, so those rows give the same text whatever
  // data holds.
  auto t = Template::compile(text);
  if (auto* e = std::get_if<TemplateError>(&t)) return "ERR " + e->display();
  auto out = std::get<Template>(t).expand(data);
  if (auto* e = std::get_if<TemplateError>(&out)) return "ERR " + e->display();
  return std::get<std::string>(out);
}

// The key "name" occurs both at the top and inside "obj", so a row can tell which scope answered.
// "missing", "zz" and "num_contigs_warning" are left out on purpose: rows rely on their absence,
// so adding such a key changes results.
Json sample() {
  return Json::obj({
      {"a", Json::boolean(true)},
      {"no", Json::boolean(false)},
      {"zero", Json::integer(0)},
      {"nan", Json::real(std::nan(""))},
      {"name", Json::str("asm<1>")},
      {"nums", Json::arr({Json::integer(1), Json::real(2.0), Json::real(1e16)})},
      {"empty", Json::arr({})},
      {"names", Json::arr({Json::str("x"), Json::str("y")})},
      {"mixed", Json::arr({Json::str("x"), Json::integer(1)})},
      {"obj", Json::obj({{"k", Json::integer(7)}, {"name", Json::str("inner")}})},
      {"items", Json::arr({Json::obj({{"k", Json::integer(1)}}), Json::obj({{"k", Json::integer(2)}})})},
      {"nul", Json::null()},
      {"text", Json::str("t")},
  });
}

TEST(JsonTemplate, Expansion) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A section or comment alone on its line takes the line's blanks and newline with it, so the
  // first row leaves just "in\n"; after "x " the newline following {.end} stays. {.space} does not
  // swallow its line: one space plus the two blanks and the newline give "   \n". Zero selects the
  // {.or} branch, but NaN counts as true.
  const Case cases[] = {
      {"  {.section a}\nin\n{.end}\n", "in\n"},
      {"x {.section a}y{.end}\n", "x y\n"},
      {"{# note }  \nb\n", "b\n"},
      {"a{# note }b", "ab"},
      {"{.space}  \n", "   \n"},
      {"{.tab}{.newline}{.meta-left}{.meta-right}", "\t\n{}"},
      {"{.section no}yes{.or}no{.end}", "no"},
      {"{.section zero}yes{.or}no{.end}", "no"},
      {"{.section nan}yes{.or}no{.end}", "yes"},
      {"{.section missing}yes{.or}no{.end}", "no"},
      {"{.repeated section nums}[{@}]{.end}", "[1][2.0][1e+16]"},
      {"{.repeated section empty}x{.or}none{.end}", "none"},
      {"{.repeated section missing}x{.or}none{.end}", "none"},
      {"{.repeated section items}{k},{.or}none{.end}", "1,2,"},
      {"{names|join}", "x, y"},
      {"{a} {no} {nul} {zero} {name}", "True False null 0 asm<1>"},
      {"{obj.k}", "7"},
      {"{.section obj}{name}/{text}{.end}", "inner/t"},
      {"{name|upper}", "asm<1>"},
      {"{name|raw}", "asm<1>"},
      {"{.section num_contigs_warning }x{.or}y{.end}", "y"},
      {"{.section  two_spaces}x{.end}", "ERR gabarit : gabarit : directive inconnue {.section  two_spaces}"},
      {"function f() {\n  return 1;\n}\n", "function f() {\n  return 1;\n}\n"},
      {"{.section obj}\n  {.section missing}\n  bad\n  {.or}\n  good\n  {.end}\n{.end}\n", "  good\n"},
  };
  const Json data = sample();
  for (const auto& c : cases) EXPECT_EQ(run(c.text, data), c.want) << c.text;
}

TEST(JsonTemplate, Errors) {
  struct Case {
    const char* text;
    const char* want;
  };
  // An undefined dotted name is reported by the part that failed: {obj.zz} names zz, not obj.zz.
  // An unclosed section can be known just at the end of the text.
  const Case cases[] = {
      {"{.end}", "ERR gabarit : {.end} en trop"},
      {"{.section a}x", "ERR gabarit : trop peu de {.end} : sections non fermées"},
      {"{.or}", "ERR gabarit : {.or} sans section ouverte"},
      {"{.section a}{.or}{.or}{.end}", "ERR gabarit : {.or} sans section ouverte"},
      {"{.if x}", "ERR gabarit : gabarit non supporté : prédicat \"if x\""},
      {"{.foo}", "ERR gabarit : gabarit : directive inconnue {.foo}"},
      {"{.section a}{.or debug}{.end}", "ERR gabarit : gabarit non supporté : prédicat \"or debug\" dans {.or}"},
      {"{.alternates with}", "ERR gabarit : gabarit non supporté : {.alternates with}"},
      {"{.debug?}", "ERR gabarit : gabarit non supporté : prédicat \"debug?\""},
      {"{.end}{.foo}", "ERR gabarit : {.end} en trop"},  // the first problem in text order
      {"{.repeated section text}x{.end}", "ERR gabarit non supporté : {.repeated section text} : valeur non-liste"},
      {"{names}", "ERR gabarit non supporté : substitution \"names\" d'une liste/objet (pprint.pformat non porté)"},
      {"{mixed|join}", "ERR gabarit non supporté : join sur une liste non-chaîne"},
      {"{text|join}", "ERR gabarit non supporté : join sur une valeur non-liste"},
      {"{obj.zz}", "ERR variable indéfinie : zz"},
      {"{zz}", "ERR variable indéfinie : zz"},
      {"{.repeated section nums}{.section k}{.end}{.end}",
       "ERR gabarit non supporté : section \"k\" sur une valeur non-objet"},
  };
  const Json data = sample();
  for (const auto& c : cases) EXPECT_EQ(run(c.text, data), c.want) << c.text;
}

TEST(JsonTemplate, LookupScopes) {
  // A name is found in the section's value first, then in the enclosing objects; a section
  // name only in the current value.
  const Json data = Json::obj(
      {{"outer", Json::integer(5)}, {"name", Json::str("top")}, {"obj", Json::obj({{"name", Json::str("inner")}})}});
  EXPECT_EQ(run("{.section obj}{name} {outer}{.end}", data), "inner 5");
  // "outer" is 5 at the top, which would count as true, but obj lacks it, so the {.or} branch is
  // taken.
  EXPECT_EQ(run("{.section obj}{.section outer}x{.or}no{.end}{.end}", data), "no");
  // A compiled template expands again against other data.
  auto t = std::get<Template>(Template::compile("{name}"));
  EXPECT_EQ(std::get<std::string>(t.expand(data)), "top");
  EXPECT_EQ(std::get<std::string>(t.expand(Json::obj({{"name", Json::real(0.5)}}))), "0.5");
}

TEST(JsonTemplate, MatchDirective) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(match_directive("x")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(match_directive("")));
  auto d = std::get<Directive>(match_directive(".repeated section rows extra"));
  EXPECT_EQ(d.kind, Directive::Kind::Section);
  EXPECT_TRUE(d.repeated);
  EXPECT_EQ(d.name, "rows");
  // Blanks around "or" are accepted, whereas the trailing blank in ".end " makes it an unknown
  // directive, and the message keeps that blank.
  EXPECT_EQ(std::get<Directive>(match_directive(". or ")).kind, Directive::Kind::Or);
  EXPECT_EQ(std::get<TemplateError>(match_directive(".end ")).message, "directive inconnue {.end }");
  EXPECT_EQ(std::get<TemplateError>(match_directive(".section")).kind, TemplateError::Kind::Syntax);
}

}  // namespace
}  // namespace orvan::asmqual::report
