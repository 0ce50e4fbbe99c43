// Input checks, the file of file names, conversion to FASTA and the choice of search.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::seqtyper {

// The nucleotide search a run uses: in-process, or a program started as a child.
struct SearchEngine {
  bool linked = true;
  std::filesystem::path program;
  bool explicit_path = false;
};

void check_input(const std::string& path);
std::vector<std::string> read_fofn(const std::string& path);
std::string quotemeta(std::string_view text);
void convert_to_fasta(const std::string& input, const std::filesystem::path& output);
SearchEngine resolve_engine(bool in_process, const std::optional<std::string>& program);
void require_tools(const SearchEngine& engine);

}  // namespace orvan::seqtyper
