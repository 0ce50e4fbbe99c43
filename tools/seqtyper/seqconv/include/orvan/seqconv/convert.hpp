// Conversion of a sequence file (plain or compressed) to FASTA text.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::seqconv {

// Converts the text of one file; returns the number of sequences written to `out`.
std::size_t convert_text(std::string_view text, std::string& out);
// Reads the file (gzip, bzip2, xz and zstd undone) and converts it.
std::size_t convert_file(const std::filesystem::path& path, std::string& out);

}  // namespace orvan::seqconv
