// The optimal-accuracy fill of a decoded envelope, and the printable alignment of a traced
// domain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "orvan/profile/forward.hpp"
#include "orvan/profile/generic_dp.hpp"

namespace orvan::profile {

struct AlignmentDisplay {
  // Builds the display of the M, I and D steps of a path; nothing when there are none.
  static std::optional<AlignmentDisplay> build(std::span<const TraceStep> steps, const Profile& gm, const Hmm& hmm,
                                               std::span<const std::uint8_t> dsq, const std::string& target_name);

  std::string model_line;
  std::string match_line;
  std::string target_line;
  std::string model_name;
  std::string target_name;
  std::optional<std::string> reference_line;
  std::optional<std::string> posterior_line;
  std::optional<std::string> structure_line;
  std::optional<std::string> model_accession;
  std::optional<std::string> target_accession;
  std::uint64_t target_from = 0, target_to = 0, target_length = 0;
  int alignment_length = 0;
  int model_from = 0, model_to = 0, model_length = 0;
};

// Writes the alignment as stacked lines cut into blocks that fit `width` columns (0: one
// block), labelled with accessions instead of names when `prefer_accession` is set.
void write_alignment_display(std::string& out, const AlignmentDisplay& d, std::size_t width, bool prefer_accession);

// The best sum of posterior probabilities over the paths the profile allows; fills `mx`.
float optimal_accuracy(int L, const ForwardPart& fp, const VectorDpMatrix& posterior, VectorDpMatrix& mx);

// The posterior line of a trace read from striped posteriors.
std::string posterior_annotation_line(const Trace& trace, const VectorDpMatrix& posterior);

}  // namespace orvan::profile
