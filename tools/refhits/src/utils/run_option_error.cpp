/*
 * Turns a refused run option into an exception with two renderings: display builds the French
 * message given to base::Error, and debug composes a second form from the kind's name and the
 * stored text. A new kind needs a case in both display and name, and an entry in carries_text if
 * debug is to show its text.
 */
#include "orvan/refhits/run_option_error.hpp"

#include "orvan/base/quoted.hpp"

namespace orvan::refhits {

namespace {

using Kind = RunOptionError::Kind;

std::string display(Kind kind, const std::string& text) {
  switch (kind) {
    case Kind::InvalidArg:
      return "Option manquante ou invalide : " + text;
    case Kind::UnknownOption:
      return "Option inconnue : " + text;
    case Kind::OddPeFiles:
      return "Nombre impair de fichiers PE";
    case Kind::NoTemplateDb:
      return "Template DB requis (-t_db)";
    case Kind::NoOutputPrefix:
      return "Préfixe de sortie requis (-o)";
    case Kind::Unsupported:
      return "Option non portée dans le pipeline actif : " + text;
    case Kind::Literal:
      return text;
  }
  return text;
}

const char* name(Kind kind) {
  switch (kind) {
    case Kind::InvalidArg:
      return "InvalidArg";
    case Kind::UnknownOption:
      return "UnknownOption";
    case Kind::OddPeFiles:
      return "OddPeFiles";
    case Kind::NoTemplateDb:
      return "NoTemplateDb";
    case Kind::NoOutputPrefix:
      return "NoOutputPrefix";
    case Kind::Unsupported:
      return "Unsupported";
    case Kind::Literal:
      return "Literal";
  }
  return "";
}

bool carries_text(Kind kind) {
  return kind == Kind::InvalidArg || kind == Kind::UnknownOption || kind == Kind::Unsupported || kind == Kind::Literal;
}

std::string quoted(const std::string& text) {
  return base::escaped_text(text, {.controls = base::EscapeStyle::Controls::Kept});
}

}  // namespace

// The base class is initialised first, so display still sees the whole text before it is moved
// into text_.
RunOptionError::RunOptionError(Kind kind, std::string text)
    : base::Error(display(kind, text)), kind_(kind), text_(std::move(text)) {}

// NoTemplateDb gives its bare name even when a text was stored; a kind that carries text gets it
// in parentheses, on its own line when alternate.
std::string RunOptionError::debug(bool alternate) const {
  std::string out = name(kind_);
  if (!carries_text(kind_)) return out;
  if (alternate) return out + "(\n    " + quoted(text_) + ",\n)";
  return out + "(" + quoted(text_) + ")";
}

}  // namespace orvan::refhits
