// The database update: the provider's latest release fetched file by file with curl into
// the "latest" subfolder of the database folder, then indexed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvan::markerhunt::update {

// The release folder named by MARKERHUNT_RELEASE_BASE (an address ending with "/"); none is
// built in. Throws base::Error when the variable is unset or empty.
std::string release_base();
const std::vector<std::string>& download_files();
// The organisms whose nucleotide markers a release ships ("AMR_DNA-" + name + ".fa" and ".tsv").
const std::vector<std::string>& release_organisms();

// Fetches, indexes and prints where the database now is; throws base::Error.
void download_release(const std::filesystem::path& database);

}  // namespace orvan::markerhunt::update
