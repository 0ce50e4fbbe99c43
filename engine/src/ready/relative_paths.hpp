// Relative paths that the engine's documents declare (database inventories, bundle
// components, the typing database): only plain names, never a root, a drive, a leading "."
// or a "..". Both "/" and "\" separate components, so a document written on either system
// reads the same.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

// The components of a plain relative path ("." after the first and empty ones dropped),
// or nothing when the path is empty or not plain.
std::optional<std::vector<std::string>> plain_components(std::string_view text);

// The components joined by "/": the form in which declared and found paths compare.
std::string component_key(const std::vector<std::string>& components);

// `folder` joined with each component in turn.
std::filesystem::path join_components(const std::filesystem::path& folder, const std::vector<std::string>& components);

}  // namespace orvan::engine
