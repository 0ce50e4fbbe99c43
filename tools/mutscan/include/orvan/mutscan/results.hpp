// Per-gene outcomes, their selection from search hits, and the result files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvan/mutscan/db.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/mismatch.hpp"

namespace orvan::mutscan {

// The outcome of one gene as a single alignment along its reference. select_best_hits merges
// several hits into it; run_refhits_method fills it from one aligner hit and leaves hit_mutations
// and unknown_bases at their defaults.
struct BestHit {
  std::string subject_aligned;
  std::string query_aligned;
  std::string match_line;
  std::vector<FoundMutation> mutations;
  // Mutations of each separate hit under its hit key, found before the hits are merged.
  OrderedMap<std::string, std::vector<FoundMutation>> hit_mutations;
  // Coverage and identity are fractions, so run_refhits_method divides the aligner's percentages
  // by 100.
  double coverage = 0.0;
  double identity = 0.0;
  std::int64_t subject_start = 0;
  std::int64_t subject_end = 0;
  std::int64_t subject_length = 0;
  // Counts N and n in the merged query_aligned, the filler between separate hits included; the
  // coverage is reduced by it.
  std::int64_t unknown_bases = 0;
};

// A message, or the merged alignment of the gene.
using GeneResult = std::variant<std::string, std::unique_ptr<BestHit>>;
using GeneResults = OrderedMap<std::string, GeneResult>;

// Keeps the gene order of `hits`. min_cov is a fraction, and a coverage equal to it passes.
GeneResults select_best_hits(const MutationDatabase& db, const OrderedMap<std::string, HitMap>& hits, double min_cov);

const KnownMutation* lookup_known_mutation(const MutationDatabase& db, const std::string& base_name,
                                           const FoundMutation& mutation);
std::string title_case_words(std::string_view text);
// Every letter of the text in lower case (Unicode).
std::string lower_case_text(std::string_view text);

struct MutationTexts {
  std::string table_rows;
  std::string known_block;
  std::string unknown_block;
};
MutationTexts gene_mutation_texts(const MutationDatabase& db, const std::string& gene_name,
                                  const std::string& display_name, const std::vector<FoundMutation>& mutations,
                                  bool unknown_mutations);

void write_result_files(const MutationDatabase& db, const std::filesystem::path& out_dir, const GeneResults& results,
                        bool unknown_mutations, double min_cov, double threshold, const std::string& method);

}  // namespace orvan::mutscan
