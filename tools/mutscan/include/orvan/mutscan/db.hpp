// The mutation database of one species: gene lists, promoter sizes and known mutations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvan/mutscan/ordered_map.hpp"

namespace orvan::mutscan {

// The options of a run.
struct Args {
  std::vector<std::string> inputfiles;
  std::string out_path;
  std::string species;
  std::string method;
  std::optional<std::string> method_path;
  std::string db_path;
  double threshold = 0.9;
  double min_cov = 0.6;
  bool unknown_mutations = false;
  std::optional<std::vector<std::string>> specific_gene;
  bool ignore_indels = false;
  bool ignore_stop_codons = false;
  bool lsearch_lib = false;
};

struct KnownMutation {
  std::string gene_label;
  std::vector<std::string> resistances;
  std::vector<std::string> pmids;
};

struct StopCodonInfo {
  std::vector<std::int64_t> positions;
  std::string resistance;
};

using AlternativeMap = OrderedMap<std::string, KnownMutation>;
using PositionMap = OrderedMap<std::int64_t, AlternativeMap>;
using TypeMap = OrderedMap<std::string, PositionMap>;
using KnownMutations = OrderedMap<std::string, TypeMap>;
using KnownStopCodons = OrderedMap<std::string, StopCodonInfo>;

struct MutationDatabase {
  std::string species;
  std::filesystem::path species_path;
  std::vector<std::string> genes;
  std::vector<std::string> rna_genes;
  OrderedMap<std::string, std::int64_t> promoter_sizes;
  KnownMutations known_mutations;
  KnownStopCodons known_stop_codons;
  bool ignore_indels = false;
  bool ignore_stop_codons = false;
};

struct Phenotypes {
  KnownMutations known_mutations;
  KnownStopCodons known_stop_codons;
};

// Throws base::Error with the run's messages.
MutationDatabase load_database(const Args& args);
std::vector<std::string> read_trimmed_lines(const std::filesystem::path& path);
// "ampC-promoter-size-53bp" -> "ampC-promoter"; other names unchanged.
std::string promoter_display_name(const std::string& name);
Phenotypes load_phenotypes(const std::filesystem::path& path, const std::vector<std::string>& genes);
// Lists every known insertion also under the positions and texts of its 3'-most placement (the
// form found mutations are named in), reading the genes' sequence files.
void add_normal_form_insertions(MutationDatabase& db);
// The part of a gene name before its first "_".
std::string gene_base_name(const std::string& name);

}  // namespace orvan::mutscan
