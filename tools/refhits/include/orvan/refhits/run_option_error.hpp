// The errors of a mapping run's command line, each with its text and its debug form.
#pragma once

#include <string>

#include "orvan/base/error.hpp"

namespace orvan::refhits {

class RunOptionError : public base::Error {
 public:
  enum class Kind { InvalidArg, UnknownOption, OddPeFiles, NoTemplateDb, NoOutputPrefix, Unsupported, Literal };

  RunOptionError(Kind kind, std::string text = {});

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The variant name, with the quoted text in parentheses for variants that carry one;
  // `alternate` puts the text on its own indented line followed by ",".
  std::string debug(bool alternate = false) const;

 private:
  Kind kind_;
  std::string text_;
};

}  // namespace orvan::refhits
