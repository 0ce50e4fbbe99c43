// The resistance detectors' output tables turned into normalised detection records of a
// sample's results document, with their file entries, stage statuses and summary counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "ready/detector_catalogue.hpp"

namespace orvan::engine {

// The summary's "counting_policy": "raw_records" counts every detection record, one per source
// row that its detector calls at its own defaults (the marker finder's records among them), with
// no de-duplication across tools or databases; the rows not called are kept apart
// ("uncalled_rows") and not counted.
inline constexpr const char* kCountingPolicy = "raw_source_records_no_deduplication";

// Reads every detector table present below <sample folder>/04_arg_detection and edits the
// document in place. A row that its detector calls at its defaults becomes a detection; every
// other row goes, with the same record and the rule it missed ("call_rule"), to "uncalled_rows".
// The stage's "detection_count" counts the calls, its "row_count" the rows. Throws base::Error with the first failure
// ("Table vide : ", "Table invalide : ", "Fichiers résultats invalides", "Détections invalides", "Étapes invalides", or
// the text of a read or file entry failure); the document may then hold part of the import.
void import_detector_tables(const std::filesystem::path& sample_folder, const std::string& sample_id,
                            nlohmann::json& document);

// {"key", "provenance": {"field": column, "file_id", "line"}, "unit", "value" (or null)}.
nlohmann::json detection_metric(const DetectorSource& source, std::uint64_t line, const std::string& key,
                                std::optional<double> value, char unit, const std::string& column);

}  // namespace orvan::engine
