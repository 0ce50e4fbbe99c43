// Text profile libraries ("PROFENG3/f", "PROFENG3/e" read alike): reader and writer.
#pragma once

#include <istream>
#include <string>

#include "orvan/profile/hmm.hpp"
#include "orvan/profile/outcome.hpp"

namespace orvan::profile {

struct HmmReadError {
  enum class Kind { io, format, bad_magic, bad_alpha, eof };
  Kind kind = Kind::eof;
  std::string detail;  // the I/O text, the format message, the first line or the ALPH value
  // "io: {}", "format: {}", "expected magic PROFENG3/f ou PROFENG3/e, trouvé: {}",
  // "alphabet non supporté: {}" or "unexpected eof".
  std::string display() const;
};

// Reads the next model. Eof only at the clean end of the library (a blank line where a model's
// magic line is due is BadMagic with an empty text);
// a model cut short anywhere is a format error ("truncated model (unexpected end of file)").
Outcome<Hmm, HmmReadError> read_ascii_hmm(std::istream& in);

// Writes one model in the "PROFENG3/f" layout (probabilities as negative natural logarithms
// with five decimals, header numbers in their shortest exact form). Reading the text back
// gives the same model up to the rounding of the probabilities. Node 0's insert and
// transition rows travel in the composition block, so a model without a composition loses
// them, as the layout has no other place for them.
std::string write_ascii_hmm(const Hmm& hmm);

}  // namespace orvan::profile
