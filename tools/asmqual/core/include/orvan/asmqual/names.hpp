// Labels and file names made from paths and record names, absolute paths, listing numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::asmqual {

// (root, last extension with its dot); dot files keep their whole name as root.
std::pair<std::string, std::string> os_splitext(std::string_view path);
// The file name without its last extension.
std::string name_from_fpath(std::string_view path);
// (root, FASTA extension) with a compression extension dropped first.
std::pair<std::string, std::string> splitext_for_fasta_file(std::string_view path);
// The label of an assembly: root of splitext_for_fasta_file, trimmed, at most 1021 characters.
std::string rm_extentions_for_fasta_file(std::string_view name);
// Letters, digits, '-', '.', '_' kept, every other character '_', cut to max_len characters.
std::string correct_name(std::string_view name, std::size_t max_len);
// ASCII file-name-safe form: compatibility decomposition, non-ASCII dropped, runs of '-' and
// white space become one '-'.
std::string slugify(std::string_view text);
// The absolute form of a path, computed without touching the file system.
std::filesystem::path abspath(const std::filesystem::path& path);
// "" for the only assembly (unless forced), else the 1-based number padded to three columns.
std::string index_to_str(std::uint64_t index, bool force, std::uint64_t assemblies);

}  // namespace orvan::asmqual
