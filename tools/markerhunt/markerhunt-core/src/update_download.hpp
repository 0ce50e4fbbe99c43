// The database update: the provider's latest release fetched file by file with curl into
// the "latest" subfolder of the database folder, then indexed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvan::markerhunt::update {

// The provider's release folder (an address ending with "latest/"); the environment variable
// MARKERHUNT_RELEASE_BASE replaces it, for a mirror or a local copy.
std::string release_base();
const std::vector<std::string>& download_files();
// The organisms whose nucleotide markers a release ships ("AMR_DNA-" + name + ".fa" and ".tsv").
const std::vector<std::string>& release_organisms();

// Fetches, indexes and prints where the database now is; throws base::Error.
void download_release(const std::filesystem::path& database);

}  // namespace orvan::markerhunt::update
