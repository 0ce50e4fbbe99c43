// Profile models of rRNA molecules made from gene copies: each copy is aligned to a reference
// copy, the reference positions most copies fill become the model's nodes, and the counts of
// residues and moves along each copy's path give the probabilities (with a prior that keeps
// every residue and move possible). Calibration fits the score distributions of random
// sequences so that the search can give E-values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/profile/hmm.hpp"

namespace orvan::rrnafind::model {

// The path of `member` over the reference, as one letter per step: 'M' (a residue aligned to
// the next reference position), 'D' (a reference position the member lacks), 'I' (a member
// residue between reference positions). Proteins are compared residue by residue as nucleotides
// are (alike or not), which suffices for the copies of one gene family. Ends of either sequence that the other lacks
// cost nothing and come out as leading and trailing 'D' or 'I' steps.
std::string align_to_reference(std::string_view reference, std::string_view member, bool protein = false);

struct BuildOptions {
  // The weight all copies carry together against the prior (the copies are weighted among
  // themselves by how much each differs from the others).
  double effective_count = 4.0;
  // Protein copies (the 20 amino acids) instead of nucleotides.
  bool protein = false;
  // The model's description line, empty for none.
  std::string description;
};

// A DNA (or protein) model named `name` from the reference and its copies (the reference itself
// counts as one copy only when it is among `members`). Residues outside the alphabet (A, C, G, T
// with U read as T; or the 20 amino acids) add nothing to the counts. Throws base::Error when no node is left or a copy
// holds no residue.
profile::Hmm build_model(const std::string& name, std::string_view reference, const std::vector<std::string>& members,
                         const BuildOptions& options = {});

// Fits the model's three score distributions on random sequences drawn from the background
// (seeded, so a model is made the same way every time) and sets its statistics.
void calibrate(profile::Hmm& hmm, std::uint32_t seed = 42);

}  // namespace orvan::rrnafind::model
