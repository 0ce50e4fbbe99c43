// markerhunt's options record and its parser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvan::markerhunt {

struct Cli {
  std::optional<std::filesystem::path> protein, nucleotide, gff;
  bool pgap = false;
  std::optional<std::filesystem::path> database;
  double ident_min = -1;
  double coverage_min = 0.5;
  std::optional<std::string> organism;
  std::int32_t translation_table = 11;
  bool plus = false;
  // The run's thread count: --threads, else the engine's pool variable, else 1, within the usable cores.
  std::uint64_t threads = 1;
  std::optional<std::filesystem::path> output, mutation_all, lsearch_bin;
  bool update = false;
  std::optional<std::filesystem::path> lsearchx_tsv, lsearchn_tsv, dump_lsearchx;

  // The options, or the exit status when the parser already answered (help, version: 0;
  // a command-line error, printed on standard error: 2).
  static std::variant<Cli, int> parse(int argc, const char* const* argv);
};

}  // namespace orvan::markerhunt
