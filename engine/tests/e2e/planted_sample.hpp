// Shared by the detector-stage tests that run a real program: a demo plasmid with a
// beta-lactamase gene of /usr/share/resfinder planted in it, and the results document the
// engine imports the sample's tables into.
#pragma once

#include <cctype>
#include <filesystem>
#include <orvan/base/json.hpp>
#include <sstream>
#include <string>

#include "../ready/chain_fixture.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/detector_import.hpp"

namespace orvan::engine::planted_sample {

inline const std::filesystem::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
inline const std::filesystem::path kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";
// Stop codons in all frames on both sides of the planted gene.
inline const std::string kSpacer = "TAACTAACTAACGTTAGTTAGTTA";

// The upper-case sequence of the record `name` of a FASTA file; empty when there is none.
inline std::string sequence_of(const std::filesystem::path& fasta, const std::string& name) {
  std::istringstream in(ready_testing::slurp(fasta));
  std::string line, seq;
  bool on = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      on = line.substr(1, line.find_first_of(" \t") - 1) == name;
    } else if (on) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) seq += static_cast<char>(std::toupper(c));
    }
  }
  return seq;
}

// The sample's results document with every screening stage completed and the sample's detector
// tables imported into it.
inline nlohmann::json imported_document(const std::filesystem::path& sample_folder, std::string_view input_kind) {
  nlohmann::json stages = nlohmann::json::array();
  for (const auto& name : screening_stage_names(input_kind))
    stages.push_back({{"id", name}, {"execution_status", "completed"}, {"result_status", "not_imported"}});
  nlohmann::json document{{"files", nlohmann::json::array()},
                          {"detections", nlohmann::json::array()},
                          {"stages", stages},
                          {"summary", nlohmann::json::object()}};
  import_detector_tables(sample_folder, "S1", document);
  return document;
}

}  // namespace orvan::engine::planted_sample
