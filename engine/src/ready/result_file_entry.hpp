// File entries of a sample's results document: one per cited file, fixing its identity
// (SHA-256 and size) at the moment the document is assembled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

// {"id", "path" (relative to the sample folder, display form), "role", "sha256",
// "size_bytes"}. Throws base::Error: "prefix not found" for a file outside the folder, the
// digest's text when the file cannot be read, the system's text when its size cannot.
nlohmann::json result_file_entry(const std::filesystem::path& sample_folder, const std::filesystem::path& file,
                                 const std::string& id, const std::string& role);

// `path` without the leading components of `folder`, compared whole; nothing when `path`
// does not begin with them.
std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& folder);

}  // namespace orvan::engine
