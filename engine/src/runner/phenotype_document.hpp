// "phenotype.research.json": research-only predictions for six drugs, never clinical.
#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Request;

// Writes the document once in the sample folder. Throws base::Error with the writer's text.
void write_phenotype_document(const Request& request, const std::filesystem::path& sample_folder,
                              const nlohmann::json& detections);

}  // namespace orvan::engine
