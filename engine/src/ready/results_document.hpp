// Completion of a sample's results document on the ready-made chain: taxonomy list, file
// entries, assembly-quality metrics, typing rows, warnings, stage result statuses and the
// detector tables.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Request;

// Edits the document in place from the files the tools left in the sample folder. Throws
// base::Error with the first failure; the document is then to be discarded.
void build_results_document(const Request& request, const std::filesystem::path& sample_folder,
                            const std::string& sample_id, nlohmann::json& document);

}  // namespace orvan::engine
