// The start of a sample's results document: the marker finder's table as detections, the
// trimmer report as quality figures, the research phenotype document, and the summary.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Request;
struct Run;
struct Stage;

inline constexpr const char* kBoundedProfileMessage =
    "Profil initial QC ou ARG : taxonomie, typage, autres détecteurs et catalogue clinique validé non raccordés.";

// Builds the sample's results document (not written here). Writes
// "phenotype.research.json" and, when the trimmer report needed its command rebuilt,
// "01_qc/readscrub/report.normalized.json". Throws base::Error with the first failure.
nlohmann::json finalise_sample(const Request& request, const Run& run, const std::string& sample_id,
                               const std::filesystem::path& sample_folder,
                               const std::optional<std::filesystem::path>& marker_table);

// Imports the marker finder's table: appends its file entry to `files` and one detection
// per row to `detections`. `database_version` is the marker database's version, if any.
void import_marker_table(const std::filesystem::path& sample_folder, const std::filesystem::path& table,
                         const std::optional<std::string>& database_version, nlohmann::json& files,
                         nlohmann::json& detections);

// Imports the trimmer report of the sample, when there is one.
void import_trimmer_report(const std::vector<Stage>& stages, const std::string& sample_id,
                           const std::filesystem::path& sample_folder, nlohmann::json& files, nlohmann::json& warnings,
                           nlohmann::json& quality);

// An unsigned 64-bit decimal ("+" allowed, digits only), with the standard parse texts.
std::uint64_t parse_u64_cell(const std::string& text);

}  // namespace orvan::engine
