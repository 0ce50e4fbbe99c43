// Indexing of a freshly downloaded marker database folder: search databases of the FASTA
// files, the pressed profile library and the plain copies the analysis looks for.
#pragma once

#include <filesystem>

namespace orvan::markerhunt::update {

void index_database(const std::filesystem::path& folder);

}  // namespace orvan::markerhunt::update
